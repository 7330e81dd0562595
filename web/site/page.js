// The page around the program: the ROM set button and dropped zips, fullscreen, the
// sound notice, the ROM problem text and the end of the game. The program itself is
// zandik.js; this file sets up its Module before it loads.
'use strict';

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);
const cartridge = '/cartridge/zandik.zip';
let loads = 0;

function status(text) { $('status').textContent = text; }

function showProblem(text) {
  $('problem-text').textContent = text;
  $('problem').hidden = false;
}

var Module = {
  canvas: $('canvas'),
  arguments: [cartridge].concat(params.has('classic') ? ['--classic'] : [], params.has('plus') ? ['--plus'] : []),
  zandikCartridge: { url: 'zandik.zip', path: cartridge },
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  zandikEvent(what, text) {
    switch (what) {
      case 'started': status('Bundled cartridge: Lanterns and Moths'); break;
      case 'problem': status('No game'); showProblem(text); break;
      case 'failed': status('Cannot start'); showProblem(text); break;
      case 'ended': $('ended').hidden = false; status(text ? 'Stopped: ' + text : 'Ended'); break;
      case 'screenshot': status('Screenshot ' + text); break;
    }
  },
};

// Zips from the player's disk: zandik.zip is read before zandiks.zip, whose files win.
async function playFiles(list) {
  const files = Array.from(list).filter((f) => /\.zip$/i.test(f.name));
  if (files.length === 0) {
    showProblem('Choose the ROM set as zandik.zip, and zandiks.zip if you have it.');
    return;
  }
  const rank = (f) => (f.name.toLowerCase() === 'zandiks.zip' ? 1 : 0);
  files.sort((a, b) => rank(a) - rank(b));
  const dir = '/roms/' + ++loads;
  FS.mkdirTree(dir);
  const paths = [];
  for (const f of files) {
    const path = dir + '/' + f.name.replace(/[\r\n/]/g, '_');
    FS.writeFile(path, new Uint8Array(await f.arrayBuffer()));
    paths.push(path);
  }
  const err = Module.ccall('zandik_play', 'string', ['string'], [paths.join('\n')]);
  if (err) {
    showProblem(err);
    return;
  }
  $('problem').hidden = true;
  $('ended').hidden = true;
  status(files.map((f) => f.name).join(' + '));
  $('canvas').focus();
}

$('roms').addEventListener('click', () => $('file').click());
$('file').addEventListener('change', (e) => {
  playFiles(e.target.files);
  e.target.value = '';
});
$('problem-close').addEventListener('click', () => {
  $('problem').hidden = true;
  $('canvas').focus();
});
$('again').addEventListener('click', () => {
  const zips = Module.ccall('zandik_zips', 'string', [], []);
  const err = Module.ccall('zandik_play', 'string', ['string'], [zips]);
  if (err) showProblem(err);
  else $('ended').hidden = true;
  $('canvas').focus();
});
$('fullscreen').addEventListener('click', () => {
  const stage = $('stage');
  if (document.fullscreenElement) document.exitFullscreen();
  else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  $('canvas').focus();
});

// Dropped zips.
let dragDepth = 0;
document.addEventListener('dragenter', (e) => { e.preventDefault(); dragDepth++; $('drop').hidden = false; });
document.addEventListener('dragleave', () => { if (--dragDepth <= 0) { dragDepth = 0; $('drop').hidden = true; } });
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  $('drop').hidden = true;
  if (e.dataTransfer && e.dataTransfer.files.length) playFiles(e.dataTransfer.files);
});

// Browsers start sound only after the player's first gesture; until then, say so.
function audioContext() { return Module.SDL2 && Module.SDL2.audioContext; }
function soundOn() { const c = audioContext(); return !!c && c.state === 'running'; }
function wake() {
  const c = audioContext();
  if (c && c.state !== 'running') c.resume().catch(() => {});
}
for (const type of ['keydown', 'mousedown', 'pointerdown', 'touchstart', 'click']) {
  document.addEventListener(type, wake, { capture: true, passive: true });
}
const soundTimer = setInterval(() => {
  if (soundOn()) {
    $('sound').hidden = true;
    clearInterval(soundTimer);
  }
}, 250);

// Settings and statistics go to the browser's storage when the page is hidden or left.
document.addEventListener('visibilitychange', () => { if (document.hidden && Module.zandikStore) Module.zandikStore(); });
window.addEventListener('pagehide', () => { if (Module.zandikStore) Module.zandikStore(); });

// The time of the program's updates, in milliseconds, over the last n of them.
window.zandikUpdateTimes = function (n) {
  const count = Module._zandik_update_count();
  const out = [];
  for (let i = Math.max(0, count - n); i < count; i++) out.push(Module._zandik_update_time(i));
  return out;
};

$('canvas').focus();
