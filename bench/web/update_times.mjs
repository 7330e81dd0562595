// The page's update time in headless Chromium: a minute of play on the bundled
// cartridge (a coin, a start, walking and sparks throughout), each update timed inside
// the page (performance.now around it). Prints the updates a second the page kept and
// the mean, 99th percentile and worst of an update's time, and the size of the program's
// files, raw and gzipped.
//
//   node bench/web/update_times.mjs build-web/site [seconds, default 60]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { serve, launch, open } from '../../web/tests/browser.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const seconds = Number(process.argv[3] || 60);

const server = await serve(site);
const browser = await launch();
try {
  const page = await open(browser, server.url);
  await page.focus('#canvas');
  const start = await page.evaluate(() => [Module._zandik_update_count(), performance.now()]);
  await page.keyboard.press('5');
  await page.keyboard.press('1');
  const keys = ['ArrowUp', 'ArrowDown'];
  const end = Date.now() + seconds * 1000;
  for (let i = 0; Date.now() < end; i++) {
    await page.keyboard.down(keys[i % 2]);
    await page.keyboard.press('z');
    await new Promise((r) => setTimeout(r, 400));
    await page.keyboard.up(keys[i % 2]);
    if (i % 25 === 0) {  // a new game whenever the last one is over
      await page.keyboard.press('5');
      await page.keyboard.press('1');
    }
  }
  const [count, now] = await page.evaluate(() => [Module._zandik_update_count(), performance.now()]);
  const n = count - start[0];
  const times = await page.evaluate((k) => window.zandikUpdateTimes(k), Math.min(n, 16384));
  times.sort((a, b) => a - b);
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  const p99 = times[Math.min(times.length - 1, Math.floor(times.length * 0.99))];
  const rate = n / ((now - start[1]) / 1000);
  let raw = 0, gz = 0;
  for (const f of ['zandik.js', 'zandik.wasm']) {
    const b = fs.readFileSync(path.join(site, f));
    raw += b.length;
    gz += zlib.gzipSync(b, { level: 9 }).length;
  }
  console.log(`Machine: ${os.cpus()[0].model}, ${os.cpus().length} cores; load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  console.log(`Chromium ${await browser.version()}, headless`);
  console.log(`updates: ${n} in ${((now - start[1]) / 1000).toFixed(1)} s, ${rate.toFixed(2)} a second`);
  console.log(`update time over the last ${times.length}: mean ${mean.toFixed(3)} ms, 99th percentile ${p99.toFixed(3)} ms, worst ${times[times.length - 1].toFixed(3)} ms (goals: mean <= 2 ms, 99th percentile <= 6 ms)`);
  console.log(`zandik.js + zandik.wasm: ${(raw / 1e6).toFixed(2)} MB, gzipped ${(gz / 1e6).toFixed(2)} MB (goal: <= 4 MB)`);
} finally {
  await browser.close();
  await server.close();
}
