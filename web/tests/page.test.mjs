// The page in a real browser: Debian's Chromium, headless, driven through its DevTools
// protocol, against the built site served on 127.0.0.1. Pictures are compared pixel for
// pixel with the headless runner's (the Linux build's; the WebAssembly runner is proven
// identical to it by runner_golden.sh).
//
//   ZANDIK_SITE=build-web/site ZANDIK_RUNNER=build/tools/runner/zandik-runner \
//   ZANDIK_SCRATCH=/tmp/x node --test web/tests/page.test.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { serve, launch, open, holdAt, canvasShot, decodePNG, differingPixels } from './browser.mjs';

const site = path.resolve(process.env.ZANDIK_SITE || 'build-web/site');
const runner = path.resolve(process.env.ZANDIK_RUNNER || 'build/tools/runner/zandik-runner');
const scratch = path.resolve(process.env.ZANDIK_SCRATCH || 'build-web/web/page-test');
const cartridge = path.join(site, 'zandik.zip');

let server, browser;
before(async () => {
  fs.rmSync(scratch, { recursive: true, force: true });
  fs.mkdirSync(scratch, { recursive: true });
  server = await serve(site);
  browser = await launch();
});
after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

// A page in a browser context of its own: its own storage, as a first visit.
async function fresh(options) {
  const context = await browser.createBrowserContext();
  const page = await open(context, server.url, options);
  return { context, page };
}

// The runner's picture of the shown canvas after n updates, with these options.
function runnerPicture(name, n, args = []) {
  const png = path.join(scratch, name + '.png');
  execFileSync(runner, [cartridge, '--updates', String(n), '--png', png, ...args], { stdio: ['ignore', 'ignore', 'inherit'] });
  return decodePNG(fs.readFileSync(png));
}

function errors(page) {
  return page.zandikLog.filter((m) => m.type === 'error' || m.type === 'pageerror' || m.type === 'requestfailed');
}

async function expectPicture(page, name, n, args, k, ox, oy) {
  await holdAt(page, n);
  const shot = await canvasShot(page);
  fs.writeFileSync(path.join(scratch, name + '-page.rgba'), shot.data);
  const want = runnerPicture(name, n, args);
  const off = { w: shot.w, h: shot.h, data: shot.data.subarray((oy * shot.w + ox) * 4) };
  assert.equal(differingPixels(off, want, k), 0, `${name}: the page's picture after ${n} updates is not the runner's`);
}

test('the page loads its own files only, plays at once and logs no error', async () => {
  const { context, page } = await fresh();
  await page.waitForFunction(() => Module._zandik_update_count() > 30, { timeout: 60000 });
  assert.deepEqual(errors(page), []);
  assert.deepEqual(page.zandikRequests.filter((u) => !u.startsWith(server.url) && !u.startsWith('data:') && !u.startsWith('blob:')), []);
  for (const f of ['index.html', 'page.js', 'page.css', 'zandik.js']) {
    const text = fs.readFileSync(path.join(site, f), 'utf8');
    assert.doesNotMatch(text, /(src|href)\s*=\s*["']?(https?:)?\/\//, `${f} loads something from elsewhere`);
  }
  // Until the first gesture the browser keeps the sound off, and the page says so.
  assert.equal(await page.$eval('#sound', (e) => !e.hidden), await page.evaluate(() => Module.SDL2.audioContext.state !== 'running'));
  await context.close();
});

test('the canvas after the attract start shows the runner\'s picture', async () => {
  const { context, page } = await fresh();
  // A 1194 x 672 window shows the 398 x 224 landscape canvas at three times its size.
  await expectPicture(page, 'attract', 240, [], 3, 0, 0);
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('a coin and a start begin a game', async () => {
  const { context, page } = await fresh();
  await page.focus('#canvas');
  assert.equal(await page.evaluate(() => Module._zandik_in_game()), 0);
  await page.keyboard.press('5');
  await new Promise((r) => setTimeout(r, 500));
  await page.keyboard.press('1');
  await page.waitForFunction(() => Module._zandik_in_game() === 1, { timeout: 20000 });
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('a reload keeps the settings', async () => {
  const { context, page } = await fresh();
  await page.focus('#canvas');
  await page.keyboard.press('l');  // the classic view, saved at once
  await new Promise((r) => setTimeout(r, 2500));  // stored within a second
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.Module && Module.calledRun && Module._zandik_update_count() > 0, { timeout: 60000 });
  // The 224 x 256 classic picture at twice its size, centred in 1194 x 672.
  await expectPicture(page, 'reloaded-classic', 120, ['--classic'], 2, 373, 80);
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('a zip chosen through the file input plays; a broken one shows what is wrong', async () => {
  const { context, page } = await fresh();
  const good = path.join(scratch, 'good');
  fs.mkdirSync(good, { recursive: true });
  fs.copyFileSync(cartridge, path.join(good, 'zandik.zip'));
  await (await page.$('#file')).uploadFile(path.join(good, 'zandik.zip'));
  await page.waitForFunction(() => document.getElementById('status').textContent === 'zandik.zip', { timeout: 20000 });
  assert.equal(await page.$eval('#problem', (e) => e.hidden), true);
  // The chosen set plays from its start.
  await expectPicture(page, 'chosen', 90, [], 3, 0, 0);

  const bad = path.join(scratch, 'bad');
  fs.mkdirSync(bad, { recursive: true });
  fs.writeFileSync(path.join(bad, 'zandik.zip'), 'not a zip');
  await (await page.$('#file')).uploadFile(path.join(bad, 'zandik.zip'));
  await page.waitForFunction(() => !document.getElementById('problem').hidden, { timeout: 20000 });
  const text = await page.$eval('#problem-text', (e) => e.textContent);
  // The text the program's ROM problem window shows for it.
  assert.match(text, /^Could not load the ROMs:\n.*zandik\.zip: Not a zip archive/);
  assert.deepEqual(errors(page), []);
  await context.close();
});

test('a touch on the DIP button opens the editor in the landscape view', async () => {
  const { context, page } = await fresh({ touch: true });
  await page.waitForFunction(() => Module._zandik_update_count() > 60, { timeout: 60000 });
  assert.equal(await page.evaluate(() => Module._zandik_editor_open()), 0);
  // The button spans canvas pixels 3 to 82 across and 205 to 220 down, shown at k = 3.
  const box = await (await page.$('#canvas')).boundingBox();
  await page.touchscreen.tap(box.x + 43 * 3, box.y + 213 * 3);
  await page.waitForFunction(() => Module._zandik_editor_open() === 1, { timeout: 20000 });
  assert.deepEqual(errors(page), []);
  await context.close();
});
