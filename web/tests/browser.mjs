// What the page's checks share: a static HTTP server on 127.0.0.1 for the site, Debian's
// Chromium started headless through puppeteer-core (never a browser of its own), and a
// small PNG reader for comparing pictures.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import os from 'node:os';
import puppeteer from 'puppeteer-core';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.zip': 'application/zip', '.png': 'image/png',
};

// Serves dir on an ephemeral port of 127.0.0.1; resolves to { url, close }.
export function serve(dir) {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, rel.endsWith('/') ? rel + 'index.html' : rel);
    if (!file.startsWith(path.resolve(dir)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

export const chromiumPath = process.env.ZANDIK_CHROMIUM || '/usr/bin/chromium';

// A headless Chromium with a fresh profile of its own, which it removes when closed.
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zandik-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=user-gesture-required',
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding'],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Opens the page with a stage (the canvas's box) of w x h CSS pixels and waits until the
// program has started; the messages it logged are collected in page.zandikLog.
export async function open(browser, url, { w = 1194, h = 672, touch = false } = {}) {
  const page = await browser.newPage();
  const log = [], requests = [];
  page.zandikLog = log;
  page.zandikRequests = requests;
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => log.push({ type: m.type(), text: m.text() }));
  page.on('pageerror', (e) => log.push({ type: 'pageerror', text: String(e) }));
  page.on('requestfailed', (r) => log.push({ type: 'requestfailed', text: r.url() }));
  await page.setViewport({ width: w, height: h + 60, deviceScaleFactor: 1, hasTouch: touch, isMobile: false });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.calledRun && document.getElementById('status').textContent !== 'Loading…', { timeout: 60000 });
  // The bar's height is known only now: the stage gets exactly w x h.
  const bar = await page.evaluate(() => document.getElementById('bar').getBoundingClientRect().height);
  await page.setViewport({ width: w, height: Math.round(h + bar), deviceScaleFactor: 1, hasTouch: touch, isMobile: false });
  return page;
}

export async function updates(page) {
  return page.evaluate(() => Module._zandik_update_count());
}

// Lets the game run to exactly n updates and stand still there.
export async function holdAt(page, n) {
  await page.evaluate((k) => Module._zandik_hold_at(k), n);
  await page.waitForFunction((k) => Module._zandik_update_count() >= k, { timeout: 60000 }, n);
  // One more frame drawn after the last update.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// The canvas as the player sees it, RGBA.
export async function canvasShot(page) {
  const box = await (await page.$('#canvas')).boundingBox();
  const png = await page.screenshot({ clip: box, type: 'png' });
  return decodePNG(png);
}

// An 8-bit RGB or RGBA, non-interlaced PNG to { w, h, data (RGBA) }.
export function decodePNG(buf) {
  let pos = 8, w = 0, h = 0, type = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const kind = buf.toString('latin1', pos + 4, pos + 8);
    const body = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      w = body.readUInt32BE(0);
      h = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0 || (body[9] !== 2 && body[9] !== 6)) throw new Error('unsupported PNG');
      type = body[9];
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = w * bpp;
  const out = Buffer.alloc(w * h * 4);
  const prev = Buffer.alloc(stride), cur = Buffer.alloc(stride);
  for (let y = 0; y < h; y++) {
    const f = raw[y * (stride + 1)];
    raw.copy(cur, 0, y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      cur[i] = (cur[i] + p) & 255;
    }
    for (let x = 0; x < w; x++) {
      out[(y * w + x) * 4] = cur[x * bpp];
      out[(y * w + x) * 4 + 1] = cur[x * bpp + 1];
      out[(y * w + x) * 4 + 2] = cur[x * bpp + 2];
      out[(y * w + x) * 4 + 3] = bpp === 4 ? cur[x * bpp + 3] : 255;
    }
    cur.copy(prev);
  }
  return { w, h, data: out };
}

// The picture shot (k times the size of native, drawn at 0, 0) sampled back to native's
// size; the number of pixels whose colour differs from native's.
export function differingPixels(shot, native, k) {
  let n = 0;
  for (let y = 0; y < native.h; y++) {
    for (let x = 0; x < native.w; x++) {
      const s = ((y * k + (k >> 1)) * shot.w + x * k + (k >> 1)) * 4, d = (y * native.w + x) * 4;
      if (shot.data[s] !== native.data[d] || shot.data[s + 1] !== native.data[d + 1] || shot.data[s + 2] !== native.data[d + 2]) n++;
    }
  }
  return n;
}
