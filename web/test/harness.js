// What the browser test and the measuring script share: a loopback server for the built page,
// Debian's chromium through playwright-core, and a small PNG reader for the screenshots.
"use strict";

const http = require("http");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");
const { execSync } = require("child_process");

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".wasm": "application/wasm",
  ".data": "application/octet-stream", ".txt": "text/plain; charset=utf-8",
};

// Serves `site` on 127.0.0.1 at a free port; resolves to {url, sent, requests, reset(), close()}:
// `sent` counts the files sent (and what gzip would have sent) since the last reset, `requests`
// lists every path asked for.
function serve(folder) {
  const site = path.resolve(folder);
  const sent = { raw: 0, gzip: 0, files: [] };
  const requests = [];  // every path asked for, with its query
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const name = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(site, name);
    if (!file.startsWith(site + path.sep)) {
      res.writeHead(403);
      res.end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      sent.raw += data.length;
      sent.gzip += zlib.gzipSync(data, { level: 9 }).length;
      sent.files.push(name);
      res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream", "Cache-Control": "no-store" });
      res.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        sent,
        requests,
        reset() { sent.raw = 0; sent.gzip = 0; sent.files = []; },
        close: () => new Promise((r) => server.close(r)),
      });
    });
  });
}

// Debian's chromium, headless, software WebGL, no network of its own; the sandbox is left on
// unless this runs as root (chromium refuses to start a sandbox for root).
async function launch() {
  const { chromium } = require("playwright-core");
  const executablePath = execSync("command -v chromium", { shell: "/bin/sh" }).toString().trim();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "skymap-web-"));
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--enable-unsafe-swiftshader"];
  const context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, args, chromiumSandbox: process.getuid() !== 0,
    viewport: { width: 844, height: 390 }, deviceScaleFactor: 1, hasTouch: true,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// 8-bit RGB or RGBA, non-interlaced (what chromium writes): {width, height, rgb(x, y) -> [r, g, b]}.
function readPng(buffer) {
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < buffer.length) {
    const length = buffer.readUInt32BE(pos);
    const type = buffer.toString("ascii", pos + 4, pos + 8);
    const body = buffer.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error("only 8-bit non-interlaced PNGs are read here");
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error("only RGB and RGBA PNGs are read here");
    } else if (type === "IDAT") {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const prev = y ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? out[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 255;
    }
  }
  return {
    width, height,
    rgb(x, y) {
      const i = y * stride + x * channels;
      return [pixels[i], pixels[i + 1], pixels[i + 2]];
    },
  };
}

// Waits until the page's host API has seen the call `name` (at least `count` of them).
async function waitForCall(page, name, count = 1, timeout = 120000) {
  await page.waitForFunction(([n, c]) => window.skymap && skymap.hostCalls.filter((x) => x.name === n).length >= c,
    [name, count], { timeout, polling: 100 });
}

// Waits for `frames` more frames of the page's loop.
async function waitFrames(page, frames, timeout = 120000) {
  const start = await page.evaluate(() => skymap.frames);
  await page.waitForFunction(([s, n]) => skymap.frames >= s + n, [start, frames], { timeout, polling: 50 });
}

module.exports = { serve, launch, readPng, waitForCall, waitFrames };
