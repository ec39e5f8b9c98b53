// The page in a real browser: Debian's chromium, headless, driven by playwright-core, loading the
// built page (scripts/web) from a loopback server. Run by `scripts/web --test`, and by ctest.
//
// The moment and place are fixed (2026-01-15 14:00 UTC, 39.9 N 116.4 E, held), so the sky is the
// same on every run. Where the checks expect Sirius, the place comes from a hand calculation, not
// from the module: mean sidereal time 81.43 deg there and then, Sirius at RA 101.29 deg,
// Dec -16.72 deg (J2000; precession moves it by less than 0.4 deg) stands at azimuth 157.8 deg,
// altitude 30.4 deg: 22 deg east of south and 10 deg above a view south at altitude 20.
"use strict";

const fs = require("fs");
const path = require("path");
const { serve, launch, readPng, waitForCall, waitFrames } = require("./harness.js");

const site = path.resolve(process.argv[2] || "build-web/site");
const shots = process.env.SKYMAP_WEB_SHOTS || "";  // a folder to keep the screenshots in, for docs/images
const PLACE = "time=2026-01-15T14:00:00Z&hold=1&lat=39.9&lon=116.4";
const SETTLE = 150;  // frames for the view to follow a new attitude or a search

// The whole run is bounded: a hang anywhere ends it as a failure.
const deadline = setTimeout(() => {
  console.error("page test: no result within 6 minutes");
  process.exit(1);
}, 6 * 60 * 1000);

let failures = 0;
function check(name, ok, detail) {
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${detail ? "  (" + detail + ")" : ""}`);
  if (!ok) failures++;
}

// ---- reading the sky off a screenshot ----

// Star images: compact groups of bright, near-white pixels (labels are red, grid lines dim blue,
// the interface's rings and panels larger than any star).
function stars(img, region) {
  const { width: W, height: H } = img;
  const seen = new Uint8Array(W * H);
  const bright = (x, y) => Math.min(...img.rgb(x, y)) > 110;
  const found = [];
  for (let y = region.y0; y < region.y1; ++y) {
    for (let x = region.x0; x < region.x1; ++x) {
      if (seen[y * W + x] || !bright(x, y)) continue;
      const stack = [[x, y]];
      seen[y * W + x] = 1;
      let n = 0, sx = 0, sy = 0, minX = x, maxX = x, minY = y, maxY = y;
      while (stack.length) {
        const [px, py] = stack.pop();
        n++; sx += px; sy += py;
        minX = Math.min(minX, px); maxX = Math.max(maxX, px); minY = Math.min(minY, py); maxY = Math.max(maxY, py);
        for (const [qx, qy] of [[px + 1, py], [px - 1, py], [px, py + 1], [px, py - 1]]) {
          if (qx >= 0 && qy >= 0 && qx < W && qy < H && !seen[qy * W + qx] && bright(qx, qy)) {
            seen[qy * W + qx] = 1;
            stack.push([qx, qy]);
          }
        }
      }
      if (maxX - minX <= 14 && maxY - minY <= 14) found.push({ x: sx / n, y: sy / n, n });
    }
  }
  return found.sort((a, b) => b.n - a.n);
}

// The sky between the top line and the panels at the bottom, inside the side buttons.
function skyRegion(img) {
  return { x0: Math.round(img.width * 0.1), x1: Math.round(img.width * 0.92),
    y0: Math.round(img.height * 0.12), y1: Math.round(img.height * 0.58) };
}

// Red text in the box where the first-use guide stands (below the centre).
function guideInk(img) {
  let n = 0;
  for (let y = Math.round(img.height * 0.6); y < Math.round(img.height * 0.78); ++y) {
    for (let x = Math.round(img.width * 0.3); x < Math.round(img.width * 0.7); ++x) {
      const [r, g, b] = img.rgb(x, y);
      if (r > 140 && g < 90 && b < 90) n++;
    }
  }
  return n;
}

async function shot(page, name) {
  const png = await page.screenshot();
  if (shots) fs.writeFileSync(path.join(shots, name + ".png"), png);
  return readPng(png);
}

// Synthetic orientation readings, every 50 ms, as a phone's sensor would send them.
async function holdPhone(page, alpha, beta) {
  await page.evaluate(([a, b]) => {
    window.testAttitude = { alpha: a, beta: b, gamma: 0 };
    if (window.testAttitudeTimer) return;
    window.testAttitudeTimer = setInterval(() => window.dispatchEvent(new DeviceOrientationEvent(skymap.orientationEvent,
      { alpha: window.testAttitude.alpha, beta: window.testAttitude.beta, gamma: window.testAttitude.gamma, absolute: true })), 50);
  }, [alpha, beta]);
}

async function startWithSensors(page, url) {
  // As on iOS: orientation only after DeviceOrientationEvent.requestPermission(), asked from a tap.
  await page.addInitScript(() => {
    window.permissionAsks = [];
    DeviceOrientationEvent.requestPermission = () => {
      window.permissionAsks.push(navigator.userActivation ? navigator.userActivation.isActive : null);
      return Promise.resolve("granted");
    };
  });
  await page.goto(url);
  await page.waitForSelector("#start-sensors", { state: "visible", timeout: 120000 });
  // Phone held up in landscape, facing south (alpha 180), the camera 20 deg above the horizon.
  await holdPhone(page, 180, 110);
  await page.click("#start-sensors");
  await waitForCall(page, "onInit");
  await waitFrames(page, SETTLE);
}

async function main() {
  if (!fs.existsSync(path.join(site, "skymap.wasm"))) throw new Error(`no built page in ${site} (run scripts/web)`);
  if (shots) fs.mkdirSync(shots, { recursive: true });
  const server = await serve(site);
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    page.on("pageerror", (e) => check("no script error on the page", false, e.message));
    const sensorsUrl = server.url + "index.html?sensors=ask&" + PLACE;

    // 1. Start from the permission button with the phone facing south.
    await startWithSensors(page, sensorsUrl);
    check("onInit reached the page's host API", true);
    const asks = await page.evaluate(() => window.permissionAsks);
    check("the button asked for the orientation permission once, from the tap", asks.length === 1 && asks[0] !== false,
      JSON.stringify(asks));
    const south = await shot(page, "page-south");
    const southStars = stars(south, skyRegion(south));
    check("the sky is not blank", southStars.length >= 80, `${southStars.length} stars in view`);
    const cx = south.width / 2, cy = south.height / 2;
    const siriusSouth = southStars[0];
    check("facing south, Sirius (22 deg east of south) is left of the centre: east is on the left",
      siriusSouth && siriusSouth.x < cx - 0.05 * south.width, siriusSouth && `x ${siriusSouth.x.toFixed(0)} of ${south.width}`);
    check("facing south, Sirius (10 deg above the view's centre) is above the centre",
      siriusSouth && siriusSouth.y < cy - 0.05 * south.height, siriusSouth && `y ${siriusSouth.y.toFixed(0)} of ${south.height}`);
    const guideFirst = guideInk(south);
    check("the first start shows the first-use guide", guideFirst > 300, `${guideFirst} guide pixels`);

    // 2. Turn the phone 20 deg towards the east (azimuth 160): Sirius comes to the middle.
    await holdPhone(page, 200, 110);
    await waitFrames(page, SETTLE);
    const turned = await shot(page, "page-turned-east");
    const siriusTurned = stars(turned, skyRegion(turned))[0];
    check("turned to azimuth 160, the view follows: Sirius moved right",
      siriusTurned && siriusTurned.x - siriusSouth.x > 0.04 * turned.width,
      siriusTurned && `x ${siriusSouth.x.toFixed(0)} -> ${siriusTurned.x.toFixed(0)}`);
    check("turned to azimuth 160, Sirius (azimuth 157.8) is near the middle",
      siriusTurned && Math.abs(siriusTurned.x - cx) < 0.06 * turned.width, siriusTurned && `x ${siriusTurned.x.toFixed(0)}`);

    // 3. The store: the guide's flag is kept in localStorage, and read again after a reload.
    const key = "/skymap/data/prefs.db|guideState_v1";
    check("the module wrote its setting into localStorage", (await page.evaluate((k) => localStorage.getItem(k), key)) === "i:1");
    await page.evaluate(() => { clearInterval(window.testAttitudeTimer); });
    await startWithSensors(page, sensorsUrl);
    const again = await shot(page, "page-reloaded");
    const guideAgain = guideInk(again);
    check("after a reload the kept setting holds: no first-use guide", guideAgain < guideFirst / 10, `${guideAgain} guide pixels`);
    check("after a reload the setting is still in localStorage", (await page.evaluate((k) => localStorage.getItem(k), key)) === "i:1");

    // 4. The host's search for 天狼星 aims the view at Sirius (no sensor: the view turns itself).
    // The user-star server is this loopback server, so the module's fetches are seen here.
    const still = await browser.context.newPage();
    still.on("pageerror", (e) => check("no script error on the page", false, e.message));
    await still.goto(server.url + "index.html?sensors=off&server=" + encodeURIComponent(server.url.replace(/\/$/, "")) + "&" + PLACE);
    await waitForCall(still, "onInit");
    await waitFrames(still, 30);
    check("the host API takes a message", await still.evaluate(() => skymap.send("serchByName", "天狼星")));
    await waitFrames(still, SETTLE);
    const aimed = await shot(still, "page-search-sirius");
    const siriusAimed = stars(aimed, skyRegion(aimed))[0];
    check("the search for 天狼星 aims at Sirius: the brightest star is in the middle",
      siriusAimed && Math.abs(siriusAimed.x - aimed.width / 2) < 0.05 * aimed.width &&
        Math.abs(siriusAimed.y - aimed.height / 2) < 0.08 * aimed.height,
      siriusAimed && `at ${siriusAimed.x.toFixed(0)}, ${siriusAimed.y.toFixed(0)} of ${aimed.width} x ${aimed.height}`);

    // Touch: one finger dragged 40 px to the right carries the sky with it; two fingers spread
    // to three times their distance zoom in three times about the middle. Real touch events,
    // through the DevTools protocol.
    const cdp = await browser.context.newCDPSession(still);
    const touch = async (type, points) => cdp.send("Input.dispatchTouchEvent",
      { type, touchPoints: points.map(([x, y], id) => ({ x, y, id, radiusX: 1, radiusY: 1, force: 1 })) });
    const cx2 = aimed.width / 2, cy2 = aimed.height / 2;
    await touch("touchStart", [[cx2, cy2]]);
    for (let i = 1; i <= 10; ++i) {
      await touch("touchMove", [[cx2 + 4 * i, cy2]]);
      await waitFrames(still, 2);
    }
    await waitFrames(still, 30);  // held still before lifting: no flick
    await touch("touchEnd", []);
    await waitFrames(still, 30);
    const dragged = await shot(still, "page-dragged");
    const siriusDragged = stars(dragged, skyRegion(dragged))[0];
    check("a one-finger drag of 40 px to the right carries Sirius with it",
      siriusDragged && siriusDragged.x - siriusAimed.x > 25 && Math.abs(siriusDragged.y - siriusAimed.y) < 15,
      siriusDragged && `x ${siriusAimed.x.toFixed(0)} -> ${siriusDragged.x.toFixed(0)}`);
    await touch("touchStart", [[cx2 - 60, cy2], [cx2 + 60, cy2]]);
    for (let i = 1; i <= 10; ++i) {
      await touch("touchMove", [[cx2 - 60 - 12 * i, cy2], [cx2 + 60 + 12 * i, cy2]]);
      await waitFrames(still, 2);
    }
    await waitFrames(still, 30);
    await touch("touchEnd", []);
    await waitFrames(still, 60);
    const zoomed = await shot(still, "page-pinched");
    const siriusZoomed = stars(zoomed, skyRegion(zoomed))[0];
    const off = (p) => Math.hypot(p.x - cx2, p.y - cy2);
    check("two fingers spread apart zoom in: Sirius stands about three times farther from the middle",
      siriusZoomed && siriusDragged && off(siriusZoomed) > 2 * off(siriusDragged),
      siriusZoomed && siriusDragged && `${off(siriusDragged).toFixed(0)} -> ${off(siriusZoomed).toFixed(0)} px`);

    // A lost WebGL context (a phone reclaiming the GPU) and its return: the sky is drawn again.
    await still.evaluate(() => new Promise((resolve) => {
      const lose = document.getElementById("sky").getContext("webgl2").getExtension("WEBGL_lose_context");
      document.getElementById("sky").addEventListener("webglcontextlost", () => setTimeout(() => lose.restoreContext(), 300), { once: true });
      document.getElementById("sky").addEventListener("webglcontextrestored", () => resolve(), { once: true });
      lose.loseContext();
    }));
    await waitFrames(still, 60);
    const restored = await shot(still, "page-context-restored");
    const restoredStars = stars(restored, skyRegion(restored));
    check("after a lost and restored WebGL context the sky is drawn again", restoredStars.length >= 80,
      `${restoredStars.length} stars in view`);

    // 5. The web layer is the browser's fetch: the host's sendUid asks the user-star server.
    await still.evaluate(() => skymap.send("sendUid", "web-test-user"));
    await waitFrames(still, 60);
    const asked = server.requests.filter((r) => r.startsWith("/star/getStar?"));
    check("sendUid fetches the user's stars from the server through the browser",
      asked.some((r) => /[?&]uid=web-test-user(&|$)/.test(r)), asked.join(", ") || "no request");

    // 6. The location: the browser's fix gives the sky of that place (the same as the place given
    // in the address); a refusal leaves the sky where it is, and the page says so.
    const QUIET = "index.html?sensors=off&log=1&time=2026-01-15T14:00:00Z&hold=1";
    const origin = server.url.replace(/\/$/, "");
    const skyAt = async (query, label) => {
      const p = await browser.context.newPage();
      const logs = [];
      p.on("console", (m) => logs.push(m.text()));
      await p.goto(server.url + query);
      await waitForCall(p, "stopLocation");  // the module has its fix, or gave up
      await waitFrames(p, 60);
      const img = await shot(p, label);
      const note = await p.evaluate(() => document.getElementById("note").textContent);
      await p.close();
      return { stars: stars(img, skyRegion(img)).slice(0, 8), logs, note };
    };
    const same = (a, b) => a.length === 8 && b.length === 8 &&
      a.every((s) => b.some((t) => Math.hypot(s.x - t.x, s.y - t.y) < 3));
    const typed = await skyAt(QUIET + "&lat=31.2&lon=121.5", "page-typed-shanghai");
    await browser.context.grantPermissions(["geolocation"], { origin });
    await browser.context.setGeolocation({ latitude: 31.2, longitude: 121.5 });
    const located = await skyAt(QUIET, "page-located-shanghai");
    check("a fix from the browser's geolocation gives the sky of that place", same(located.stars, typed.stars),
      JSON.stringify(located.stars.slice(0, 2).map((s) => [Math.round(s.x), Math.round(s.y)])));
    await browser.context.clearPermissions();
    const refused = await skyAt(QUIET, "page-location-refused");
    check("a refused location: the page says how to go on", /位置/.test(refused.note), refused.note);
    check("... the module takes it as a failed service and the sky stays at the default place",
      refused.logs.some((l) => /location service failed/.test(l)) && !same(refused.stars, typed.stars));
  } finally {
    await browser.close();
    await server.close();
  }
}

main().then(() => {
  clearTimeout(deadline);
  console.log(failures ? `page test: ${failures} check(s) failed` : "page test: all checks passed");
  process.exit(failures ? 1 : 0);
}, (e) => {
  console.error("page test: " + (e && e.stack ? e.stack : e));
  process.exit(1);
});
