// The page's side of the sky map (page.js): loads the module (skymap.wasm, skymap.data), drives its frames
// on the page's WebGL 2 canvas, and feeds it the browser's pointer, orientation and location.
// The host API for a page or a web view that embeds it:
//   skymap.send(name, arg)              a host message ("serchByName", "getFocus", "sendUid", ...)
//   skymap.onHostCall = (name, arg) => a host call from the module ("onInit", "goHome", ...)
//   skymap.ready                        a promise, resolved at "onInit"
//   skymap.hostCalls                    the calls so far, [{name, arg}], the last 200
// URL parameters (for planning and for tests): time=ISO-8601 (hold=1 keeps it standing),
// lat=&lon= (the place, instead of the browser's location), sensors=ask|off, model=classic|precise,
// server=URL (the user-star server), terrain=URL, focus=JSON (the telescope record), log=1 (the
// module's log in the console).
(function () {
  "use strict";

  const params = new URLSearchParams(window.location.search);
  const canvas = document.getElementById("sky");
  const progress = document.getElementById("progress");
  const progressBar = document.getElementById("progress-bar");
  const progressText = document.getElementById("progress-text");
  const startPanel = document.getElementById("start");
  const startButton = document.getElementById("start-sensors");
  const dragButton = document.getElementById("start-drag");
  const note = document.getElementById("note");

  const DEFAULT_FOCUS = '{"eyepieceList":[10,25,40],"selectedEyepiece":40,' +
    '"selectedObjective":70,"selectedFocalDistance":350,"isObserve":0}';
  const LOCATION_FAILED = 3;
  const TOUCH = { began: 0, moved: 1, ended: 2, canceled: 3 };

  const skymap = {
    module: 0,          // the C module handle, 0 until started
    hostCalls: [],
    onHostCall: null,
    frames: 0,
    firstFrameAt: 0,    // performance.now() of the first frame drawn after "onInit" (the sky placed)
    moduleMs: 0,        // time spent in skymap_frame and skymap_render, summed
    sensors: false,     // the device's orientation drives the view
    orientationEvent: ("ondeviceorientationabsolute" in window) ? "deviceorientationabsolute" : "deviceorientation",
    send(name, arg) {
      if (!this.module) return false;
      return Module.ccall("skymap_send_message", "number", ["number", "string", "string"],
        [this.module, String(name), arg === undefined || arg === null ? "" : String(arg)]) === 1;
    },
  };
  let resolveReady;
  skymap.ready = new Promise((r) => { resolveReady = r; });
  window.skymap = skymap;

  function showNote(text) {
    note.textContent = text;
    note.hidden = !text;
  }

  // ---- loading -------------------------------------------------------------------------------

  function setProgress(fraction, text) {
    progressBar.style.width = Math.round(Math.max(0, Math.min(1, fraction)) * 100) + "%";
    if (text) progressText.textContent = text;
  }

  window.Module = {
    canvas: canvas,
    noInitialRun: true,
    skymapFontFamily: '"Noto Sans CJK SC", "Noto Sans SC", "PingFang SC", "Hiragino Sans GB", ' +
      '"Source Han Sans SC", "Microsoft YaHei", sans-serif',
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    // The file packager reports "Downloading data... (loaded/total)".
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || "");
      if (m) {
        const loaded = Number(m[1]), total = Number(m[2]);
        setProgress(total ? loaded / total : 0,
          "正在载入星表与图片 " + (loaded / 1048576).toFixed(1) + " / " + (total / 1048576).toFixed(1) + " MB");
      }
    },
    onRuntimeInitialized() {
      setProgress(1, "载入完成");
      progress.hidden = true;
      chooseStart();
    },
    onAbort(what) {
      showNote("天空无法启动：" + what);
    },
  };
  setProgress(0.02, "正在载入…");

  // ---- start ---------------------------------------------------------------------------------

  // A phone or tablet is asked once, with one button, for its orientation and location; a
  // computer starts at once with drag and pinch.
  function chooseStart() {
    const mode = params.get("sensors");
    const handheld = window.matchMedia("(pointer: coarse)").matches && "DeviceOrientationEvent" in window;
    if (mode === "off" || (mode !== "ask" && !handheld)) {
      start(false);
      return;
    }
    startPanel.hidden = false;
    startButton.onclick = () => { startPanel.hidden = true; askSensors().then(start); };
    dragButton.onclick = () => { startPanel.hidden = true; start(false); };
  }

  // iOS asks for motion access only from a user gesture; the location prompt comes with the first
  // fix. Resolves true once an orientation reading arrives, false after a second without one.
  function askSensors() {
    const permission = (typeof DeviceOrientationEvent !== "undefined" &&
      typeof DeviceOrientationEvent.requestPermission === "function")
      ? DeviceOrientationEvent.requestPermission().catch(() => "denied") : Promise.resolve("granted");
    return permission.then((state) => new Promise((resolve) => {
      if (state !== "granted") { resolve(false); return; }
      let done = false;
      const finish = (ok) => {
        if (done) return;
        done = true;
        window.removeEventListener(skymap.orientationEvent, probe);
        resolve(ok);
      };
      const probe = (e) => { if (e.alpha !== null && e.beta !== null && e.gamma !== null) finish(true); };
      window.addEventListener(skymap.orientationEvent, probe);
      setTimeout(() => finish(false), 1000);
    }));
  }

  function start(withSensors) {
    if (!Module.ccall("skymap_web_create_context", "number", ["string"], ["#sky"])) {
      showNote("这个浏览器没有 WebGL 2，无法显示天空。");
      return;
    }
    gl = canvas.getContext("webgl2");  // the context just made, to see whether it is lost
    for (const [param, setting] of [["server", "SKYMAP_SERVER_URL"], ["terrain", "SKYMAP_TERRAIN_URL"],
      ["log", "SKYMAP_LOG"]]) {
      if (params.get(param)) Module.ccall("skymap_web_setting", "number", ["string", "string"], [setting, params.get(param)]);
    }
    const time = params.get("time");
    const moment = time ? Date.parse(time) / 1000 : 0;
    if (time && !isFinite(moment)) showNote("时间参数无法识别：" + time);
    sizeCanvas();
    skymap.sensors = withSensors;
    skymap.module = Module.ccall("skymap_web_start", "number",
      ["number", "number", "number", "number", "string", "number"],
      [canvas.width, canvas.height, isFinite(moment) ? moment : 0, params.get("hold") === "1" ? 1 : 0,
        params.get("model") || "", withSensors ? 1 : 0]);
    if (!skymap.module) {
      showNote("天空无法启动。");
      return;
    }
    if (withSensors) {
      window.addEventListener(skymap.orientationEvent, onOrientation);
    } else if (params.get("sensors") !== "off") {
      showNote("没有方向传感器：拖动转动天空，两指缩放。");
      setTimeout(() => showNote(""), 4000);
    }
    reportOrientation();
    requestAnimationFrame(frame);
  }

  // ---- frames ----------------------------------------------------------------------------------

  function sizeCanvas() {
    const ratio = Math.min(window.devicePixelRatio || 1, 2);
    const w = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const h = Math.max(1, Math.round(canvas.clientHeight * ratio));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
  }

  function frame() {
    if (!skymap.module) return;
    sizeCanvas();
    const t0 = performance.now();
    if (!Module._skymap_frame(skymap.module)) {  // the host sent "quit"
      skymap.module = 0;
      return;
    }
    // While the context is lost nothing is drawn (its GL calls would fail); the logic runs on.
    if (!contextLost && !gl.isContextLost()) Module._skymap_render(skymap.module, 0, canvas.width, canvas.height);
    const t1 = performance.now();
    skymap.moduleMs += t1 - t0;
    skymap.frames++;
    if (initSeen && !skymap.firstFrameAt) skymap.firstFrameAt = t1;
    requestAnimationFrame(frame);
  }

  // ---- host calls ----------------------------------------------------------------------------

  let locationWatch = null;
  let initSeen = false;
  Module.skymapHostCall = (name, arg) => {
    skymap.hostCalls.push({ name: name, arg: arg });
    if (skymap.hostCalls.length > 200) skymap.hostCalls.shift();
    const m = skymap.module;
    switch (name) {
      case "getFocus":
        skymap.send("getFocus", params.get("focus") || DEFAULT_FOCUS);
        break;
      case "requestPermission":
        // Location: the browser asks when the first fix is wanted. A camera picture is not fed
        // from the page, so the calibration view goes on without one.
        Module.ccall("skymap_feed_permission", "number", ["number", "string", "number"],
          [m, arg || "", /LOCATION/.test(arg || "") ? 1 : 0]);
        break;
      case "startLocation":
        startLocation();
        break;
      case "stopLocation":
        if (locationWatch !== null) navigator.geolocation.clearWatch(locationWatch);
        locationWatch = null;
        break;
      case "onInit":
        initSeen = true;
        resolveReady();
        break;
      default:
        break;
    }
    if (typeof skymap.onHostCall === "function") {
      try { skymap.onHostCall(name, arg); } catch (e) { console.error(e); }
    }
  };

  function startLocation() {
    const m = skymap.module;
    const lat = Number(params.get("lat")), lon = Number(params.get("lon"));
    if (params.has("lat") && params.has("lon") && isFinite(lat) && isFinite(lon)) {
      Module._skymap_feed_location(m, lat, lon);
      return;
    }
    if (!("geolocation" in navigator)) {
      Module._skymap_feed_location_status(m, LOCATION_FAILED);
      return;
    }
    locationWatch = navigator.geolocation.watchPosition(
      (p) => { if (skymap.module) Module._skymap_feed_location(skymap.module, p.coords.latitude, p.coords.longitude); },
      () => {
        if (skymap.module) Module._skymap_feed_location_status(skymap.module, LOCATION_FAILED);
        showNote("没有得到位置：可在菜单里输入经纬度。");
        setTimeout(() => showNote(""), 5000);
      },
      { enableHighAccuracy: false, maximumAge: 600000, timeout: 20000 });
  }

  // ---- pointer: fingers and the mouse --------------------------------------------------------

  const fingers = new Map();  // pointerId -> finger id 0..31
  function fingerFor(pointerId) {
    if (fingers.has(pointerId)) return fingers.get(pointerId);
    const used = new Set(fingers.values());
    for (let id = 0; id < 32; ++id) {
      if (!used.has(id)) { fingers.set(pointerId, id); return id; }
    }
    return -1;
  }
  // Module pixels: the canvas's drawing buffer, origin at the bottom left.
  function toModule(e) {
    const r = canvas.getBoundingClientRect();
    const x = (e.clientX - r.left) * canvas.width / r.width;
    const y = canvas.height - (e.clientY - r.top) * canvas.height / r.height;
    return [x, y];
  }
  function feedPointer(e, phase) {
    if (!skymap.module) return;
    const id = phase === TOUCH.began ? fingerFor(e.pointerId) : fingers.get(e.pointerId);
    if (id === undefined || id < 0) return;
    const [x, y] = toModule(e);
    Module._skymap_feed_touch(skymap.module, id, phase, x, y);
    if (phase === TOUCH.ended || phase === TOUCH.canceled) fingers.delete(e.pointerId);
    e.preventDefault();
  }
  canvas.addEventListener("pointerdown", (e) => {
    canvas.setPointerCapture(e.pointerId);
    feedPointer(e, TOUCH.began);
  });
  canvas.addEventListener("pointermove", (e) => { if (fingers.has(e.pointerId)) feedPointer(e, TOUCH.moved); });
  canvas.addEventListener("pointerup", (e) => feedPointer(e, TOUCH.ended));
  canvas.addEventListener("pointercancel", (e) => feedPointer(e, TOUCH.canceled));
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());

  // The wheel is a short pinch about the pointer: two fingers 200 px apart move in or out.
  let wheelBusy = false;
  canvas.addEventListener("wheel", (e) => {
    e.preventDefault();
    if (!skymap.module || wheelBusy || fingers.size) return;
    wheelBusy = true;
    const [cx, cy] = toModule(e);
    const to = e.deltaY < 0 ? 260 : 150, steps = 4;
    let i = 0;
    const m = skymap.module;
    Module._skymap_feed_touch(m, 30, TOUCH.began, cx - 100, cy);
    Module._skymap_feed_touch(m, 31, TOUCH.began, cx + 100, cy);
    const step = () => {
      i++;
      const d = (200 + (to - 200) * i / steps) / 2;
      const phase = i < steps ? TOUCH.moved : TOUCH.ended;
      Module._skymap_feed_touch(m, 30, phase, cx - d, cy);
      Module._skymap_feed_touch(m, 31, phase, cx + d, cy);
      if (i < steps) requestAnimationFrame(step); else wheelBusy = false;
    };
    requestAnimationFrame(step);
  }, { passive: false });

  // ---- orientation -----------------------------------------------------------------------------

  // Hamilton product of quaternions written [x, y, z, w].
  function mul(a, b) {
    return [
      a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
      a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
      a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
      a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2],
    ];
  }
  function axis(x, y, z, deg) {
    const h = deg * Math.PI / 360, s = Math.sin(h);
    return [x * s, y * s, z * s, Math.cos(h)];
  }
  function rotate(q, v) {
    const p = mul(mul(q, [v[0], v[1], v[2], 0]), [-q[0], -q[1], -q[2], q[3]]);
    return [p[0], p[1], p[2]];
  }
  function screenAngle() {
    if (screen.orientation && typeof screen.orientation.angle === "number") return screen.orientation.angle;
    return typeof window.orientation === "number" ? window.orientation : 0;
  }
  // The azimuth (degrees east of north) the back camera looks along, or the top edge when flat.
  function headingOf(q) {
    let d = rotate(q, [0, 0, -1]);
    if (Math.hypot(d[0], d[1]) < 0.3) d = rotate(q, [0, 1, 0]);
    return (Math.atan2(d[0], d[1]) * 180 / Math.PI + 360) % 360;
  }

  // The W3C angles (Z-X'-Y'': alpha about up, beta about east, gamma about north) give the
  // rotation from the device's axes (x right, y to the top edge, z out of the screen) to
  // east-north-up; the screen's own axes turn with the screen's orientation angle.
  function attitudeFrom(alpha, beta, gamma, compassHeading) {
    let q = mul(mul(axis(0, 0, 1, alpha), axis(1, 0, 0, beta)), axis(0, 1, 0, gamma));
    if (typeof compassHeading === "number" && isFinite(compassHeading)) {
      // iOS: alpha starts anywhere; its compass gives the true reference.
      q = mul(axis(0, 0, 1, headingOf(q) - compassHeading), q);
    }
    return mul(q, axis(0, 0, 1, -screenAngle()));
  }
  skymap.attitudeFrom = attitudeFrom;

  function onOrientation(e) {
    if (!skymap.module || e.alpha === null || e.beta === null || e.gamma === null) return;
    const compass = typeof e.webkitCompassHeading === "number" ? e.webkitCompassHeading : undefined;
    const q = attitudeFrom(e.alpha, e.beta, e.gamma, compass);
    Module._skymap_feed_attitude(skymap.module, q[0], q[1], q[2], q[3]);
    const accuracy = typeof e.webkitCompassAccuracy === "number" ? e.webkitCompassAccuracy : (e.absolute ? 15 : -1);
    Module._skymap_feed_heading(skymap.module, compass !== undefined ? compass : headingOf(q), accuracy);
  }

  // Landscape right (the top edge to the right, angle 270 or -90) or left, for the module's
  // screen-dependent parts; the attitude follows the angle by itself.
  function reportOrientation() {
    if (!skymap.module) return;
    const a = ((screenAngle() % 360) + 360) % 360;
    if (a === 90 || a === 270) skymap.send("setLandscape", a === 270 ? "right" : "left");
    else if (window.matchMedia("(orientation: landscape)").matches) skymap.send("setLandscape", "left");
    else skymap.send("setPortrait", "");
  }
  window.addEventListener("orientationchange", reportOrientation);
  if (screen.orientation) screen.orientation.addEventListener("change", reportOrientation);

  // ---- a lost WebGL context ----------------------------------------------------------------------

  // The browser may take the context away (a phone reclaiming its GPU) and give it back: the
  // module forgets its GL objects and makes them again on the restored context.
  let contextLost = false;
  let gl = null;
  canvas.addEventListener("webglcontextlost", (e) => {
    e.preventDefault();  // asks for it back
    contextLost = true;
  }, false);
  canvas.addEventListener("webglcontextrestored", () => {
    if (skymap.module) Module._skymap_context_lost(skymap.module);
    contextLost = !Module.ccall("skymap_web_create_context", "number", ["string"], ["#sky"]);
  }, false);
})();
