// Measures the built page in headless chromium and writes the figures into docs/performance.md
// (the block between the two "web figures" marks; bench/report.py keeps it when it rewrites the
// file): what is downloaded before the first sky frame (and its gzip size), the time from the
// navigation to the first frame with the sky placed, the frame rate and the module's share of a
// frame. It also draws the pictures for docs/images. Run by `scripts/web --measure`.
"use strict";

const fs = require("fs");
const path = require("path");
const { serve, launch, waitForCall, waitFrames } = require("./harness.js");

const site = path.resolve(process.argv[2] || "build-web/site");
const root = path.resolve(__dirname, "..", "..");
const RUNS = 5;
const PLACE = "time=2026-01-15T14:00:00Z&hold=1&lat=39.9&lon=116.4";
const BEGIN = "<!-- web figures: written by web/test/measure.js (scripts/web --measure) -->";
const END = "<!-- end of web figures -->";

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const range = (xs, f) => `${f(median(xs))} (${f(Math.min(...xs))}–${f(Math.max(...xs))})`;
const mb = (b) => `${(b / 1e6).toFixed(2)} MB`;

async function once(browser, server, viewport) {
  const page = await browser.context.newPage();
  await page.setViewportSize(viewport);
  server.reset();
  await page.goto(server.url + "index.html?sensors=off&" + PLACE);
  await waitForCall(page, "onInit");
  await page.waitForFunction(() => skymap.firstFrameAt > 0, null, { timeout: 120000 });
  const first = await page.evaluate(() => skymap.firstFrameAt);
  const bytes = { raw: server.sent.raw, gzip: server.sent.gzip, files: server.sent.files.slice() };
  await waitFrames(page, 60);
  // Five seconds of frames as the page draws them (requestAnimationFrame sets the pace).
  const rate = await page.evaluate(() => new Promise((resolve) => {
    const f0 = skymap.frames, ms0 = skymap.moduleMs, t0 = performance.now();
    setTimeout(() => {
      const frames = skymap.frames - f0, elapsed = performance.now() - t0;
      resolve({ fps: frames * 1000 / elapsed, moduleMs: (skymap.moduleMs - ms0) / frames });
    }, 5000);
  }));
  await page.close();
  return { first, bytes, ...rate };
}

async function pictures(browser, server) {
  const dir = path.join(root, "docs", "images");
  // A phone held sideways (844 x 390 CSS pixels, twice as many device pixels), facing south.
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 844, height: 390 });
  await page.goto(server.url + "index.html?sensors=ask&" + PLACE);
  await page.waitForSelector("#start-sensors", { state: "visible", timeout: 120000 });
  await page.screenshot({ path: path.join(dir, "web-start.png") });
  await page.evaluate(() => {
    setInterval(() => window.dispatchEvent(new DeviceOrientationEvent(skymap.orientationEvent,
      { alpha: 200, beta: 110, gamma: 0, absolute: true })), 50);
  });
  await page.click("#start-sensors");
  await waitForCall(page, "onInit");
  await waitFrames(page, 150);
  await page.screenshot({ path: path.join(dir, "web-phone.png") });
  await page.close();
}

async function main() {
  const server = await serve(site);
  const browser = await launch();
  const results = [];
  try {
    await once(browser, server, { width: 844, height: 390 });  // warms the browser's own caches alike for every run
    for (let i = 0; i < RUNS; ++i) results.push(await once(browser, server, { width: 844, height: 390 }));
    const wide = [];
    for (let i = 0; i < 3; ++i) wide.push(await once(browser, server, { width: 1280, height: 720 }));
    await pictures(browser, server);

    const files = results[0].bytes.files;
    const sizes = files.map((f) => {
      const data = fs.readFileSync(path.join(site, f));
      return { f, raw: data.length, gzip: require("zlib").gzipSync(data, { level: 9 }).length };
    });
    const chromium = browser.context.browser() ? browser.context.browser().version() : "";
    const L = [];
    L.push(BEGIN, "", "## In a phone's browser", "");
    L.push(`The page (scripts/web, build-web/site) in headless chromium ${chromium} with software WebGL 2 ` +
      "(SwiftShader), served from loopback, at the fixed moment and place of the browser test " +
      `(${PLACE.replace(/&/g, ", ")}). Median (lowest–highest) of ${RUNS} loads at 844×390 and 3 at 1280×720. ` +
      "\"First sky frame\" is from the start of the navigation to the first frame drawn after the module's " +
      "onInit (the sky placed and ready); the frame rate is what requestAnimationFrame gives over 5 s " +
      "(headless chromium paces it at 60), \"module time\" the time spent in skymap_frame and skymap_render " +
      "per frame on the page's thread.", "");
    L.push("| downloaded before the first frame (MB = 10⁶ bytes) | bytes | gzip -9 |", "|---|---|---|");
    for (const s of sizes) L.push(`| ${s.f} | ${mb(s.raw)} | ${mb(s.gzip)} |`);
    const total = sizes.reduce((a, s) => ({ raw: a.raw + s.raw, gzip: a.gzip + s.gzip }), { raw: 0, gzip: 0 });
    L.push(`| all | ${mb(total.raw)} | ${mb(total.gzip)} (${(total.gzip / 1048576).toFixed(2)} MiB) |`, "");
    L.push("| | 844×390 | 1280×720 |", "|---|---|---|");
    const s1 = (v) => (v / 1000).toFixed(2) + " s";
    L.push(`| first sky frame | ${range(results.map((r) => r.first), s1)} | ${range(wide.map((r) => r.first), s1)} |`);
    const f0 = (v) => v.toFixed(0);
    L.push(`| frames per second | ${range(results.map((r) => r.fps), f0)} | ${range(wide.map((r) => r.fps), f0)} |`);
    const ms = (v) => v.toFixed(1) + " ms";
    L.push(`| module time per frame | ${range(results.map((r) => r.moduleMs), ms)} | ${range(wide.map((r) => r.moduleMs), ms)} |`, "");
    L.push("Goals: under 8 MB compressed before the first frame, the first frame within 3 s on loopback. " +
      "The page's package holds the deep-sky pictures at 128 px and the proper motions of the catalogue's " +
      "own stars only (tools/webpackage); the deep star tiles stay out of it, so the eyepiece view shows " +
      "the catalogue's stars. Pictures: docs/images/web-start.png (the one button) and " +
      "docs/images/web-phone.png (the sky following the phone, turned to azimuth 160).", "", END);
    const block = L.join("\n");

    const doc = path.join(root, "docs", "performance.md");
    let text = fs.existsSync(doc) ? fs.readFileSync(doc, "utf8") : "# Performance\n";
    const a = text.indexOf(BEGIN), b = text.indexOf(END);
    if (a >= 0 && b > a) text = text.slice(0, a) + block + text.slice(b + END.length);
    else text = text.replace(/\s*$/, "\n\n") + block + "\n";
    fs.writeFileSync(doc, text);
    console.log(block);
  } finally {
    await browser.close();
    await server.close();
  }
}

main().catch((e) => {
  console.error("measure: " + (e && e.stack ? e.stack : e));
  process.exit(1);
});
