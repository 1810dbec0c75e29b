// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the machine: starts the programs on the demo folder or on
// the player's own game folder, draws the frames, passes keys and the mouse,
// plays the sound, keeps what the programs write in the browser's storage
// (IndexedDB, per folder) and offers the changed files as a download.
'use strict';

const params = new URLSearchParams(location.search);
const kGame = '/game';
const $ = (id) => document.getElementById(id);
// Opaque: the compositor need not blend it with the page. Desynchronized:
// its frames go to the display without a commit of the page's compositor.
const canvas = $('screen'), ctx2d = canvas.getContext('2d', {alpha: false, desynchronized: true});
const shots = new Map();

const state = {
  mod: null,
  // {key, name, files: Map path -> Uint8Array, demo, scripted: driven by the
  // address's script (not kept), discNames and disc: the demo's CD, fetched apart}
  folder: null,
  running: null,       // promise of the run in progress
  program: '',
  status: null,        // exit status of the last program; null while one runs
  flow: 0,             // bumped when another folder is opened
  firstFrameMs: null,  // first frame on the canvas, from the page's start
  consoleText: '',
  report: null,
  paused: false,       // the Pause button or key holds the machine
  hint: '',            // what to do about the file the last program missed
  runningText: '',
  scale: 1,            // frame pixels to device pixels
  endShownAt: 0,       // when the choices at the end came up
  ready: false,        // a program has started: a click on the overlay starts
  startWanted: false,  // clicked while loading
  musicOffer: false,   // F9 switches this folder to the CD music
  musicAsking: false,  // F9 pressed once: a second one writes GAME.INI
};

// ---- console and status -----------------------------------------------------------

// Control bytes a program writes (BEL before a message, say) are for a
// terminal, not for the page: they are left out of what it shows.
const printable = (text) => text.replace(/[\x00-\x08\x0b-\x1f\x7f]/g, '');

function say(text) {
  text = printable(text);
  state.consoleText += text + '\n';
  const el = $('console');
  el.textContent += text + '\n';
  el.scrollTop = el.scrollHeight;
}

function showStatus(text, error = false) {
  $('status').textContent = $('status').title = printable(text);
  $('status').classList.toggle('error', error);
}

// The browser's storage for the page's own choices (scaling, volume).
const prefs = {
  get(name, fallback) {
    try { return localStorage.getItem('pcmachine.' + name) ?? fallback; } catch { return fallback; }
  },
  set(name, value) {
    try { localStorage.setItem('pcmachine.' + name, String(value)); } catch {}
  },
};

// After a control was used with the mouse or a finger, the keys go back to
// the picture; used from the keyboard, the control keeps them.
let pointerLast = false;
document.addEventListener('pointerdown', () => { pointerLast = true; }, true);
document.addEventListener('keydown', () => { pointerLast = false; }, true);
function pictureAgain() {
  if (pointerLast) canvas.focus({preventScroll: true});
}

// ---- display ------------------------------------------------------------------------

// The changed rows [first, first + rows) of a w x h frame: only those rows
// are drawn again, straight from the pixels the module hands over.
function present(band, w, h, first, rows) {
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
    layout();
  }
  ctx2d.putImageData(new ImageData(band, w, rows), 0, first);
}

// The frame on black, centred: by default scaled by the largest whole factor
// that fits (every pixel of the frame the same number of screen pixels, as
// the window's "integer" scaling); "fit" as large as fits with its shape
// kept. Only a frame larger than the room is made smaller.
let scaling = prefs.get('scaling', '');
// Without a choice of the player's: whole pixels, but not on a phone's small
// screen of many device pixels, where a whole factor leaves a thumbnail.
function scalingFor(fit) {
  if (scaling) return scaling;
  const touch = document.body.classList.contains('touch');
  return touch && Math.floor(fit) < 0.75 * fit ? 'fit' : 'integer';
}
// The room for the frame: the viewport (or the screen, in fullscreen) less
// the header above and, on a touch screen, the keys below or, held
// sideways, beside it.
function room(full) {
  const touch = document.body.classList.contains('touch');
  const sideways = touch && window.innerWidth > window.innerHeight;
  document.body.classList.toggle('sideways', sideways);
  const pad = $('pad');
  const padW = touch && sideways ? pad.offsetWidth : 0, padH = touch && !sideways ? pad.offsetHeight : 0;
  if (full) return [window.innerWidth - padW, window.innerHeight - padH];
  const top = $('stage').getBoundingClientRect().top + window.scrollY;
  return [document.documentElement.clientWidth - padW, Math.max(window.innerHeight - top - padH - 8, 120)];
}
function layout() {
  const box = $('stage');
  const full = document.fullscreenElement === $('player');
  const dpr = window.devicePixelRatio || 1;
  const [availW, availH] = room(full);
  // In device pixels, so that a whole factor is whole on the screen.
  const fit = Math.min(availW * dpr / canvas.width, availH * dpr / canvas.height);
  const mode = scalingFor(fit);
  const scale = mode === 'integer' && fit >= 1 ? Math.floor(fit) : fit;
  canvas.style.width = canvas.width * scale / dpr + 'px';
  canvas.style.height = canvas.height * scale / dpr + 'px';
  box.style.height = full ? '' : Math.floor(canvas.height * scale / dpr) + 'px';
  state.scale = scale;
  $('scaling').value = mode;
}
// Whenever the room for the frame could change: the viewport, fullscreen,
// the header's or the keys' height (a status that wraps, the keys showing),
// and once now, for the frame size the canvas starts with.
window.addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);
if (window.ResizeObserver) {
  const watch = new ResizeObserver(() => layout());
  for (const el of [document.querySelector('header'), $('pad')]) watch.observe(el);
}
layout();
$('scaling').addEventListener('change', () => {
  scaling = $('scaling').value;
  prefs.set('scaling', scaling);
  layout();
  pictureAgain();
});

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else $('player').requestFullscreen().catch(() => say('page: this browser did not allow fullscreen'));
}

// ---- sound --------------------------------------------------------------------------

const sound = {
  ctx: null, node: null, gain: null, ready: false, epoch: 0,
  reported: 0, sent: 0,  // frames the worklet last said it held; frames sent since
  captures: new Map(), nextCapture: 1,
  volume: Math.min(100, Math.max(0, Number(prefs.get('volume', 80)) || 0)),
  muted: prefs.get('muted', '0') === '1',
};

function applyVolume() {
  $('volume').value = sound.volume;
  $('mute').setAttribute('aria-pressed', String(sound.muted));
  $('mute').textContent = sound.muted ? 'Sound off' : 'Mute';
  // A level the ear takes as even steps.
  if (sound.gain) sound.gain.gain.value = sound.muted ? 0 : (sound.volume / 100) ** 2;
}
applyVolume();
$('volume').addEventListener('input', () => {
  sound.volume = Number($('volume').value);
  if (sound.muted && sound.volume > 0) sound.muted = false;
  prefs.set('volume', sound.volume);
  prefs.set('muted', sound.muted ? 1 : 0);
  applyVolume();
});
$('mute').addEventListener('click', () => {
  sound.muted = !sound.muted;
  prefs.set('muted', sound.muted ? 1 : 0);
  applyVolume();
  pictureAgain();
});

async function startSound() {
  if (sound.ctx) return;
  try {
    // A larger output buffer: the sound thread wakes less often.
    sound.ctx = new AudioContext({sampleRate: 44100, latencyHint: 'playback'});
    await sound.ctx.audioWorklet.addModule('sound.js');
    sound.node = new AudioWorkletNode(sound.ctx, 'pc-sound', {outputChannelCount: [2]});
    sound.gain = sound.ctx.createGain();
    sound.node.connect(sound.gain).connect(sound.ctx.destination);
    applyVolume();
    sound.node.port.onmessage = (e) => {
      const m = e.data;
      if (m.type === 'queued' && m.epoch === sound.epoch) {
        sound.reported = m.queued;
        sound.sent = 0;
      } else if (m.type === 'capture') {
        sound.captures.get(m.id)(m);
        sound.captures.delete(m.id);
      }
    };
    // A browser with no sound device may never settle the promise: after a
    // few seconds that is no sound, said as such.
    if (!state.paused) {
      await Promise.race([sound.ctx.resume(), new Promise((_, reject) => setTimeout(
        () => reject(new Error('the sound output did not start within 4 s (is there a sound device?)')), 4000))]);
    }
    sound.ready = true;
  } catch (err) {
    say('page: no sound: ' + err.message);
  }
}

function audioQueued() { return sound.ready ? sound.reported + sound.sent : -1; }
function audioReset() {
  sound.epoch += 1;
  sound.reported = sound.sent = 0;
  sound.node.port.postMessage({type: 'reset', epoch: sound.epoch});
}
function audioSend(first, samples) {
  sound.sent += samples.length / 2;
  sound.node.port.postMessage({type: 'data', first, samples}, [samples.buffer]);
}

// ---- start, pause ---------------------------------------------------------------------

// The overlay: loading, with its progress, until a program can run; then
// what the click (or tap) does.
function overlayText() {
  const touch = document.body.classList.contains('touch');
  if (!state.ready) return;
  $('loading').hidden = true;
  $('start-title').textContent = touch ? 'Tap to start' : 'Click to start';
  $('start-what').textContent = touch ? 'The tap starts the sound; the keys are by the picture.'
                                      : 'The click (or Enter) starts the sound and gives the keys to the picture.';
}
// Half the bar the module, half the demo's files, whichever comes first.
const loading = {module: 0, files: 0, of: 0};
function loaded(what) {
  loading[what] += 1;
  $('loading').value = 0.5 * loading.module + (loading.of ? 0.5 * loading.files / loading.of : 0);
}

// The first click (or key) starts the sound and gives the page the keys;
// it is not passed on to the program. One while loading starts when the
// program does.
function begin() {
  startSound();
  if ($('start').hidden) return;
  if (!state.ready) {
    state.startWanted = true;
    $('start-title').textContent = 'Starting…';
    return;
  }
  $('start').hidden = true;
  canvas.focus({preventScroll: true});
}
$('start').addEventListener('pointerdown', (e) => {
  e.preventDefault();
  e.stopPropagation();
  begin();
});

// As the window's Pause key: machine time and the sound stop until pressed again.
function setPaused(paused) {
  if (!state.running && paused) return;
  state.paused = paused;
  call('web_pause', ['number'], [paused ? 1 : 0]);
  if (sound.ctx) (paused ? sound.ctx.suspend() : sound.ctx.resume()).catch(() => {});
  $('pause').setAttribute('aria-pressed', String(paused));
  $('pause').textContent = paused ? 'Resume' : 'Pause';
  $('paused-sign').hidden = !paused;
  if (state.running) showStatus(paused ? `${state.program.toUpperCase()} paused` : state.runningText);
}
$('pause').addEventListener('click', () => {
  begin();
  setPaused(!state.paused);
  pictureAgain();
});

// ---- input --------------------------------------------------------------------------

// Calls an export while a run may be asleep. Not through ccall: during a
// sleep it would take over the promise of the sleeping run.
function call(name, types, args) {
  const mod = state.mod;
  if (!mod) return 0;
  const taken = [];
  const cargs = args.map((a, i) => {
    if (types[i] !== 'string') return a;
    const n = mod.lengthBytesUTF8(a) + 1, p = mod._malloc(n);
    mod.stringToUTF8(a, p, n);
    taken.push(p);
    return p;
  });
  try {
    return mod['_' + name](...cargs);
  } finally {
    taken.forEach((p) => mod._free(p));
  }
}

// The keys the machine has down, so that only those are let go again.
const machineDown = new Set();
function key(code, down) {
  if (down) machineDown.add(code);
  else if (!machineDown.delete(code)) return false;
  return call('web_key', ['string', 'number'], [code, down ? 1 : 0]);
}
function releaseKeys() {
  machineDown.clear();
  call('web_release_keys', [], []);
}

// The machine's keys while a program runs and the picture (or nothing of
// the page's) has the focus; otherwise the page's, so that Tab, Enter and
// Space work on its controls as on any page. Tab always leaves the picture:
// neither program reads it, and a player on the keyboard alone gets out.
function keyForMachine(e) {
  const at = document.activeElement;
  return Boolean(state.running) && (!at || at === canvas || at === document.body) && e.code !== 'Tab';
}

document.addEventListener('keydown', (e) => {
  if (e.code === 'Enter' && e.altKey) {
    if (!e.repeat) toggleFullscreen();
    e.preventDefault();
    return;
  }
  if (e.code === 'Pause') {
    begin();
    if (!e.repeat) setPaused(!state.paused);
    e.preventDefault();
    return;
  }
  // A key on the overlay starts. Enter and Space, its own keys as a
  // button's, do only that; another key goes on to the program too.
  const overlay = !$('start').hidden && e.code !== 'Tab' && (e.target === $('start') || keyForMachine(e));
  if (overlay) begin();
  if (overlay && /^(Enter|NumpadEnter|Space)$/.test(e.code)) {
    e.preventDefault();
    return;
  }
  if (!keyForMachine(e) && !overlay) return;
  if (e.code === 'F9' && state.musicOffer) {
    if (!e.repeat) cdMusicKey();
    e.preventDefault();
    return;
  }
  startSound();
  if (state.paused) return;
  if (key(e.code, true) && !e.ctrlKey && !e.metaKey) e.preventDefault();
});
document.addEventListener('keyup', (e) => {
  if (key(e.code, false)) e.preventDefault();
});
// Keys held when the picture loses the keys are let go.
canvas.addEventListener('blur', releaseKeys);
window.addEventListener('blur', releaseKeys);
document.addEventListener('pointerdown', () => startSound());

function pointer(e, button, down) {
  const r = canvas.getBoundingClientRect();
  const x = Math.min(canvas.width - 1, Math.max(0, Math.floor((e.clientX - r.left) * canvas.width / r.width)));
  const y = Math.min(canvas.height - 1, Math.max(0, Math.floor((e.clientY - r.top) * canvas.height / r.height)));
  call('web_mouse', ['number', 'number', 'number', 'number'], [x, y, button, down ? 1 : 0]);
}
const buttonOf = (e) => (e.button === 0 ? 0 : e.button === 2 ? 1 : -1);
canvas.addEventListener('pointermove', (e) => pointer(e, -1, false));
// A tap is a click of the left button where the finger touched (the machine
// holds a quick one down long enough for a program that looks at the button
// now and then).
canvas.addEventListener('pointerdown', (e) => {
  if (state.paused) return;
  e.preventDefault();
  canvas.focus({preventScroll: true});
  canvas.setPointerCapture(e.pointerId);
  if (e.pointerType === 'touch') pointer(e, -1, false);
  pointer(e, buttonOf(e), true);
});
canvas.addEventListener('pointerup', (e) => pointer(e, buttonOf(e), false));
// No click made up from the tap afterwards: the program may have ended on
// it, and the choices at the end are under the finger.
canvas.addEventListener('touchend', (e) => e.preventDefault(), {passive: false});
canvas.addEventListener('contextmenu', (e) => e.preventDefault());

// On a touch screen: keys on the page, held while the finger stays on them.
function touchScreen() {
  document.body.classList.add('touch');
  $('start-skip').textContent = 'a tap on the picture';
  overlayText();
  layout();
}
if (navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches) touchScreen();
window.addEventListener('touchstart', () => { if (!document.body.classList.contains('touch')) touchScreen(); },
                        {once: true, passive: true});
$('leave').addEventListener('click', () => document.exitFullscreen().catch(() => {}));
for (const b of document.querySelectorAll('#pad button[data-code]')) {
  const code = b.dataset.code;
  const up = () => {
    if (!b.classList.contains('held')) return;
    b.classList.remove('held');
    key(code, false);
  };
  b.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    begin();
    b.setPointerCapture(e.pointerId);
    if (state.paused) return;
    b.classList.add('held');
    key(code, true);
  });
  b.addEventListener('pointerup', up);
  b.addEventListener('pointercancel', up);
  b.addEventListener('lostpointercapture', up);
  b.addEventListener('contextmenu', (e) => e.preventDefault());
}

// ---- the folder on drive C: -------------------------------------------------------------

function removeTree(FS, path) {
  for (const name of FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const p = path + '/' + name;
    if (FS.isDir(FS.stat(p).mode)) {
      removeTree(FS, p);
      FS.rmdir(p);
    } else {
      FS.unlink(p);
    }
  }
}

function writeTree(FS, files) {
  for (const [path, data] of files) {
    const parts = path.split('/');
    let dir = kGame;
    for (const part of parts.slice(0, -1)) {
      dir += '/' + part;
      if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
    }
    FS.writeFile(kGame + '/' + path, data);
  }
}

// Every file under /game: path (relative) -> {mtime}.
function listTree(FS, path = kGame, rel = '', out = new Map()) {
  for (const name of FS.readdir(path)) {
    if (name === '.' || name === '..') continue;
    const st = FS.stat(path + '/' + name);
    const r = rel ? rel + '/' + name : name;
    if (FS.isDir(st.mode)) listTree(FS, path + '/' + name, r, out);
    else out.set(r, st.mtime.getTime());
  }
  return out;
}

const sameBytes = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

// The files of drive C: that differ from the folder as it was opened: [path, bytes].
function changedFiles() {
  const FS = state.mod && state.mod.FS, folder = state.folder;
  if (!FS || !folder) return [];
  const out = [];
  for (const path of listTree(FS).keys()) {
    const data = FS.readFile(kGame + '/' + path), orig = folder.files.get(path);
    if (!orig || !sameBytes(orig, data)) out.push([path, data]);
  }
  return out.sort((a, b) => (a[0] < b[0] ? -1 : 1));
}

// ---- storage: what the programs wrote, per folder ---------------------------------------

function openStore() {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open('pcmachine', 1);
    req.onupgradeneeded = () => req.result.createObjectStore('files');
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}
const storeReady = openStore().catch((err) => { say('page: no browser storage: ' + err.message); return null; });

function tx(db, mode, fn) {
  return new Promise((resolve, reject) => {
    const t = db.transaction('files', mode);
    const result = fn(t.objectStore('files'));
    t.oncomplete = () => resolve(result && result.result);
    t.onerror = () => reject(t.error);
  });
}

// Stored entries of a folder: path -> Uint8Array, or null for a file the programs deleted.
async function storedFiles(key) {
  const db = await storeReady;
  const out = new Map();
  if (!db) return out;
  const range = IDBKeyRange.bound(key + '\n', key + '\n\uffff');
  const [keys, values] = await Promise.all([
    tx(db, 'readonly', (s) => s.getAllKeys(range)), tx(db, 'readonly', (s) => s.getAll(range))]);
  keys.forEach((k, i) => out.set(k.slice(key.length + 1), values[i]));
  return out;
}

const seen = new Map();  // path -> mtime when last looked at
// Compares the folder with what it was when opened and keeps the differences.
async function persist() {
  const folder = state.folder, FS = state.mod && state.mod.FS;
  if (!folder || folder.scripted || !FS) return;
  const db = await storeReady;
  if (!db) return;
  const now = listTree(FS);
  const puts = [], dels = [];
  for (const [path, mtime] of now) {
    if (seen.get(path) === mtime) continue;
    seen.set(path, mtime);
    const data = FS.readFile(kGame + '/' + path);
    const orig = folder.files.get(path);
    if (orig && sameBytes(orig, data)) dels.push(path);
    else puts.push([path, data]);
  }
  for (const path of [...seen.keys()]) {
    if (now.has(path)) continue;
    seen.delete(path);
    if (folder.files.has(path)) puts.push([path, null]);
    else dels.push(path);
  }
  if (!puts.length && !dels.length) return;
  await tx(db, 'readwrite', (s) => {
    for (const [path, data] of puts) s.put(data, folder.key + '\n' + path);
    for (const path of dels) s.delete(folder.key + '\n' + path);
  });
}
setInterval(() => { if (state.running) persist(); }, 2000);

// ---- folders ----------------------------------------------------------------------------

async function fetchInto(files, names, each = () => {}) {
  await Promise.all(names.map(async (name) => {
    const r = await fetch('demo/' + name);
    if (!r.ok) throw new Error(`the demo file ${name} did not load (${r.status} ${r.statusText})`);
    files.set(name, new Uint8Array(await r.arrayBuffer()));
    each();
  }));
}

// The demo folder. Its disc (cd/) comes later, by itself: the set-up needs
// none, and its music is most of the demo's weight. `disc` settles when the
// disc's files are on drive C: too.
async function demoFolder() {
  const r = await fetch('demo.json');
  if (!r.ok) throw new Error(`the demo's file list did not load (${r.status} ${r.statusText})`);
  const names = await r.json();
  const files = new Map();
  const isDisc = (n) => n.startsWith('cd/');
  const first = names.filter((n) => !isDisc(n));
  loading.of = first.length;
  await fetchInto(files, first, () => loaded('files'));
  const folder = {key: 'demo', name: 'demo', files, demo: true, discNames: names.filter(isDisc)};
  folder.cue = folder.discNames.find((n) => /\.cue$/i.test(n)) || '';
  return folder;
}

// Fetches the demo's disc once; its files go onto drive C: as they come.
function loadDisc(folder) {
  if (!folder.discNames || !folder.discNames.length) return Promise.resolve();
  if (!folder.disc) {
    const got = new Map();
    folder.disc = fetchInto(got, folder.discNames).then(() => {
      for (const [path, data] of got) folder.files.set(path, data);
      if (state.folder === folder) {
        const FS = state.mod.FS;
        writeTree(FS, got);
        for (const [path, mtime] of listTree(FS)) if (got.has(path)) seen.set(path, mtime);
      }
    });
    folder.disc.catch(() => { folder.disc = null; });
  }
  return folder.disc;
}
// The folder as drive C:, with what the programs wrote into it on earlier visits.
async function mount(folder) {
  const FS = state.mod.FS;
  if (!FS.analyzePath(kGame).exists) FS.mkdir(kGame);
  removeTree(FS, kGame);
  writeTree(FS, folder.files);
  const stored = folder.scripted ? new Map() : await storedFiles(folder.key);
  for (const [path, data] of stored) {
    if (data === null) {
      if (FS.analyzePath(kGame + '/' + path).exists) FS.unlink(kGame + '/' + path);
    } else {
      writeTree(FS, [[path, data]]);
    }
  }
  state.folder = folder;
  seen.clear();
  for (const [path, mtime] of listTree(FS)) seen.set(path, mtime);
  $('download').disabled = false;
  if (stored.size) say(`page: ${stored.size} file(s) the programs wrote in folder "${folder.name}" are back from the browser's storage`);
}

// The disc: the folder's CUE sheet (the shortest path if there are several).
function discOf(folder) {
  if (folder.cue) return kGame + '/' + folder.cue;
  const cues = [...folder.files.keys()].filter((p) => /\.cue$/i.test(p)).sort((a, b) => a.length - b.length);
  return cues.length ? kGame + '/' + cues[0] : '';
}

async function filesFromHandle(dir, prefix = '', out = new Map()) {
  for await (const [name, h] of dir.entries()) {
    if (h.kind === 'directory') await filesFromHandle(h, prefix + name + '/', out);
    else out.set(prefix + name, new Uint8Array(await (await h.getFile()).arrayBuffer()));
  }
  return out;
}

// Every entry of a dropped folder: the reader gives them in batches (of
// 100 in Chromium) until one comes back empty.
function allEntries(dir) {
  const reader = dir.createReader(), all = [];
  return new Promise((resolve, reject) => {
    const next = () => reader.readEntries((batch) => {
      if (!batch.length) return resolve(all);
      all.push(...batch);
      next();
    }, reject);
    next();
  });
}

async function readEntry(entry, prefix, out) {
  if (entry.isFile) {
    const f = await new Promise((resolve, reject) => entry.file(resolve, reject));
    out.set(prefix + entry.name, new Uint8Array(await f.arrayBuffer()));
    return;
  }
  for (const e of await allEntries(entry)) await readEntry(e, prefix + entry.name + '/', out);
}

async function openPicked(name, files) {
  if (!files.size) {
    say(`page: the folder "${name}" has no files`);
    return;
  }
  // The folder above the game's, picked by mistake: all its files are in
  // one folder of it, which is the one meant.
  for (let paths = [...files.keys()], top = paths[0].split('/')[0];
       paths.every((p) => p.startsWith(top + '/')); paths = [...files.keys()], top = paths[0].split('/')[0]) {
    say(`page: the folder "${name}" holds only the folder "${top}": that one is drive C:`);
    name = top;
    files = new Map([...files].map(([p, d]) => [p.slice(top.length + 1), d]));
  }
  say(`page: opened folder "${name}" (${files.size} files)`);
  await start({key: 'folder:' + name, name, files, demo: false});
}

$('open').addEventListener('click', async () => {
  if (!window.showDirectoryPicker) return $('picker').click();
  try {
    const dir = await window.showDirectoryPicker();
    await openPicked(dir.name, await filesFromHandle(dir));
  } catch (err) {
    if (err.name !== 'AbortError') say('page: ' + err.message);
  }
});

// A folder chosen with the file input: paths start with the folder's name.
$('picker').addEventListener('change', async (e) => {
  const list = [...e.target.files];
  if (!list.length) return;
  const top = (list[0].webkitRelativePath || '').split('/')[0] || 'folder';
  const files = new Map();
  for (const f of list) {
    const rel = f.webkitRelativePath ? f.webkitRelativePath.split('/').slice(1).join('/') : f.name;
    files.set(rel, new Uint8Array(await f.arrayBuffer()));
  }
  e.target.value = '';
  await openPicked(top, files);
});

document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dropping'); });
document.addEventListener('dragleave', (e) => { if (!e.relatedTarget) document.body.classList.remove('dropping'); });
document.addEventListener('drop', async (e) => {
  e.preventDefault();
  document.body.classList.remove('dropping');
  const entries = [...e.dataTransfer.items].map((i) => i.webkitGetAsEntry && i.webkitGetAsEntry()).filter(Boolean);
  const files = new Map();
  try {
    if (entries.length === 1 && entries[0].isDirectory) {
      const dir = entries[0];
      for (const sub of await allEntries(dir)) await readEntry(sub, '', files);
      return await openPicked(dir.name, files);
    }
    for (const entry of entries) await readEntry(entry, '', files);
    await openPicked('dropped files', files);
  } catch (err) {
    say('page: cannot read what was dropped: ' + err.message);
  }
});

// ---- download of the changed files (a ZIP archive, stored) -----------------------------

const crcTable = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();
function crc32(data) {
  let c = 0xFFFFFFFF;
  for (const b of data) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function zip(entries) {
  const parts = [], central = [];
  let offset = 0;
  const enc = new TextEncoder();
  for (const [name, data] of entries) {
    const n = enc.encode(name), crc = crc32(data);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true); local.setUint16(4, 20, true);
    local.setUint32(14, crc, true); local.setUint32(18, data.length, true);
    local.setUint32(22, data.length, true); local.setUint16(26, n.length, true);
    const cent = new DataView(new ArrayBuffer(46));
    cent.setUint32(0, 0x02014b50, true); cent.setUint16(4, 20, true); cent.setUint16(6, 20, true);
    cent.setUint32(16, crc, true); cent.setUint32(20, data.length, true);
    cent.setUint32(24, data.length, true); cent.setUint16(28, n.length, true);
    cent.setUint32(42, offset, true);
    parts.push(local, n, data);
    central.push(cent, n);
    offset += 30 + n.length + data.length;
  }
  const size = central.reduce((s, p) => s + p.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true); end.setUint16(8, entries.length, true);
  end.setUint16(10, entries.length, true); end.setUint32(12, size, true); end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end], {type: 'application/zip'});
}

$('download').addEventListener('click', async () => {
  await persist();
  const changed = changedFiles();
  if (!changed.length) return say('page: the programs have changed no file of this folder yet');
  const a = document.createElement('a');
  a.href = URL.createObjectURL(zip(changed));
  a.download = state.folder.name + '-changed.zip';
  a.click();
  say('page: downloaded ' + changed.map(([p]) => p).join(', '));
});

$('fullscreen').addEventListener('click', toggleFullscreen);

// ---- runs -------------------------------------------------------------------------------

const where = (folder) => (folder.demo ? 'the demo folder' : `the folder "${folder.name}"`);

// The native hint after a program's message about a file, said for the
// page: which file, which folder, and what to do here.
function pageHint(folder) {
  const native = state.mod.UTF8ToString(state.mod._web_hint());
  if (!native) return '';
  const cut = native.indexOf(': ');
  const name = (/^(\S+)/.exec(native) || ['', 'the file'])[1];
  // Not the file's name a third time: "the folder searched for" it only
  // where the program asked for it under another name or path.
  const what = (cut < 0 ? native : native.slice(0, cut))
    .replace(/, the folder searched for '([^']*)'/, (all, asked) => (asked.toUpperCase() === name ? '' : all))
    .replace(new RegExp(kGame + '(?=[,:\\s]|$)', 'g'), where(folder));
  return `${what}: open the game's own folder (the one with ${name} in it)` +
         (folder.demo ? '' : ', or reload the page for the demo');
}

async function runProgram(program, args, script) {
  const folder = state.folder;
  if (program !== 'setup' && folder.discNames) {
    showStatus(`loading the CD of ${where(folder)}…`);
    await loadDisc(folder);
  }
  const cue = program === 'setup' ? '' : discOf(folder);
  const virtual = params.get('clock') === 'virtual' ? 1 : 0;
  state.program = program;
  state.status = null;
  state.hint = '';
  state.runningText = `${program.toUpperCase()} running on ${where(folder)}`;
  offerCdMusic(program, cue);
  // Not the last program's picture under this one's messages.
  ctx2d.fillStyle = '#000';
  ctx2d.fillRect(0, 0, canvas.width, canvas.height);
  showStatus(state.runningText);
  if (!state.ready) {
    state.ready = true;
    overlayText();
    if (state.startWanted) begin();
  }
  // The picture takes the keys (the overlay, while it shows: the key on it starts).
  ($('start').hidden ? canvas : $('start')).focus({preventScroll: true});
  const run = state.mod.ccall('web_run', 'number', ['string', 'string', 'string', 'string', 'number', 'string'],
                              [program, args, kGame, cue, virtual, script], {async: true});
  state.running = run;
  const status = await run;
  state.running = null;
  state.musicOffer = false;
  if (state.paused) setPaused(false);
  state.report = JSON.parse(state.mod.UTF8ToString(state.mod._web_report()) || 'null');
  state.hint = pageHint(folder);
  await persist();
  state.status = status;
  if (state.hint) showStatus(state.hint, true);
  else showStatus(`${program.toUpperCase()} ended` + (status ? ` with status ${status}` : ''), status !== 0);
  return status;
}

// A folder whose GAME.INI asks for music this system does not have, run
// with a disc: as in the window, the note and F9 to switch to the CD music.
function offerCdMusic(program, cue) {
  state.musicOffer = false;
  state.musicAsking = false;
  if (program === 'setup' || !cue) return;
  const note = UTF8(call('web_music_note', ['string', 'string'], [program, kGame]));
  if (!note) return;
  state.musicOffer = true;
  state.runningText += ` (${note}; F9 switches this folder to the CD music)`;
  say(`page: ${note}; F9 switches this folder to the CD music`);
}
// F9 once asks, a second F9 writes GAME.INI.
function cdMusicKey() {
  if (!state.musicAsking) {
    state.musicAsking = true;
    showStatus('F9 again to write device code 4, the CD music, into GAME.INI (it plays from the next run)');
    return;
  }
  state.musicAsking = false;
  const error = UTF8(call('web_cd_music', ['string', 'string'], [state.program, kGame]));
  if (error) return showStatus('GAME.INI was not changed: ' + error, true);
  state.musicOffer = false;
  showStatus('GAME.INI now holds device code 4: the CD music plays from the next run');
  say('page: GAME.INI now holds device code 4: the CD music plays from the next run');
  persist();
}
const UTF8 = (ptr) => state.mod.UTF8ToString(ptr);

// The demo plays its music from the CD: device code 4, which the set-up
// menu does not offer (as the native demo does).
function musicDevice() {
  const FS = state.mod.FS, path = kGame + '/GAME.INI';
  if (!FS.analyzePath(path).exists) return;
  const ini = FS.readFile(path);
  if (ini.length < 2 || (ini[0] === 4 && ini[1] === 0)) return;
  ini[0] = 4;
  ini[1] = 0;
  FS.writeFile(path, ini);
  say('demo: GAME.INI device code set to 4 (CD audio, not offered by the set-up menu), so the opening plays its music');
}

const kNames = {setup: 'The set-up', opening: 'The opening', play: 'PLAY.BAT'};

// The end of a run of programs: what happened, and what to do next.
function showEnd(program, status, error) {
  const msg = $('end-message');
  const hint = error || state.hint;
  msg.textContent = hint || `${kNames[program] || program} ended` + (status ? ` with status ${status}.` : '.') +
                            ' What next?';
  msg.classList.toggle('error', Boolean(hint));
  $('start').hidden = true;
  $('end').hidden = false;
  state.endShownAt = performance.now();
  $('run-play').textContent = program === 'play' ? 'Play again' : 'Play';
  $(hint ? 'run-open' : 'run-play').focus({preventScroll: true});
}

// Runs `programs` one after the other on the folder mounted; the first
// gets `args` and `script`. Stops at a missing file, or when another run
// of programs takes over. `music`: the demo's opening plays its CD music.
async function runSequence(id, programs, args, script, music = true) {
  $('end').hidden = true;
  let program = programs[0], status = 0;
  for (let i = 0; i < programs.length; ++i) {
    program = programs[i];
    if (program !== 'setup' && state.folder.demo && music) musicDevice();
    status = await runProgram(program, i === 0 ? args : '', i === 0 ? script : '');
    if (id !== state.flow) return;
    if (state.hint) break;
  }
  showEnd(program, status);
}

async function stopRun(why) {
  if (!state.running) return;
  call('web_stop', ['string'], [why]);
  await state.running.catch(() => {});
}

async function flow(folder, script = '') {
  const id = ++state.flow;
  await stopRun('another folder was opened');
  if (id !== state.flow) return;
  await mount(folder);
  const program = params.get('program');
  if (program && !kNames[program])
    throw new Error(`the address names no program "${program}": it can name ${Object.keys(kNames).join(', ')}`);
  // A program the address names runs on the folder as it is.
  await runSequence(id, program ? [program] : ['setup', 'play'], params.get('args') || '', script, !program);
}

function failed(err) {
  const text = err && err.message ? err.message : String(err);
  say('page: ' + text);
  showStatus('stopped: ' + text, true);
  showEnd(state.program, null, text);
}

async function start(folder, script) {
  try {
    await flow(folder, script);
  } catch (err) {
    failed(err);
  }
}

// The choices at the end: a program on the folder as the last one left it.
async function choose(program) {
  // Not the click of the tap or press that ended the last program.
  if (state.running || performance.now() - state.endShownAt < 400) return;
  const id = ++state.flow;
  try {
    await runSequence(id, [program], '', '');
  } catch (err) {
    failed(err);
  }
}
$('run-setup').addEventListener('click', () => choose('setup'));
$('run-opening').addEventListener('click', () => choose('opening'));
$('run-play').addEventListener('click', () => choose('play'));
$('run-open').addEventListener('click', () => $('open').click());

// The input script the address names (?input=URL). It drives the demo
// folder only, as shipped, and what it writes is not kept: a link must not
// change a player's folder. Throws, saying what failed, when it does not load.
async function urlScript(url) {
  let r;
  try {
    r = await fetch(new URL(url, location.href));
  } catch (err) {
    const other = !/^data:/.test(url) && new URL(url, location.href).origin !== location.origin;
    throw new Error(`the input script ${url} could not be read: ` +
                    (other ? 'it is on another site, which does not allow this page to read it' : err.message));
  }
  if (!r.ok) throw new Error(`the input script ${url} could not be read: the server answered ${r.status} ${r.statusText}`.trim());
  return r.text();
}

// ---- the scripting interface ----------------------------------------------------------

window.pcmachine = {
  machineMs: () => (state.mod ? state.mod._web_machine_ms() : -1),
  frameRGBA() {
    const mod = state.mod;
    if (!mod) return null;
    const wh = mod._malloc(8);
    const ptr = mod._web_frame(wh, wh + 4);
    const width = mod.HEAP32[wh >> 2], height = mod.HEAP32[(wh >> 2) + 1];
    mod._free(wh);
    if (!ptr) return null;
    return {width, height, data: mod.HEAPU8.slice(ptr, ptr + width * height * 4)};
  },
  status: () => state.status,
  paused: () => Boolean(state.paused),
  // Screen pixels (device pixels) to a pixel of the frame.
  scale: () => state.scale,
  program: () => state.program,
  input: (line) => call('web_input', ['string'], [line]) === 1,
  shot: (name) => shots.get(name) || null,
  report: () => state.report,
  console: () => state.consoleText,
  firstFrameMs: () => state.firstFrameMs,
  readFile(path) {
    const p = kGame + '/' + path;
    return state.mod && state.mod.FS.analyzePath(p).exists ? state.mod.FS.readFile(p) : null;
  },
  soundStarted: () => sound.ready,
  // What the sound output has played: its last seconds with their places
  // in the machine's sound stream, and counts since it started.
  soundPlayed() {
    if (!sound.ready) return Promise.resolve(null);
    return new Promise((resolve) => {
      const id = sound.nextCapture++;
      sound.captures.set(id, resolve);
      sound.node.port.postMessage({type: 'capture', id});
    });
  },
  persist,
};

// The native note on the CD music names the data kit's command for the
// folder on the host; on the page that folder is the one opened.
const pageNote = (t) => t.replace(/; for the music: vor2-kit game-ini \S+ --device 4$/,
                                  '; for the music: set device code 4 with the data kit (vor2-kit game-ini FOLDER --device 4) and open the folder again');

async function main() {
  showStatus('loading…');
  // The demo's files come while the module compiles.
  const demoComing = demoFolder();
  demoComing.catch(() => {});
  state.mod = await createPcMachine({
    print: (t) => say(t),
    printErr: (t) => say(pageNote(t)),
    pcPresent: present,
    pcShot: (name, data, width, height) => shots.set(name, {width, height, data}),
    pcAudioQueued: audioQueued,
    pcAudioReset: audioReset,
    pcAudioSend: audioSend,
    // From the start of the page's navigation.
    pcFirstFrame: () => {
      if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
      // The demo's disc, in the background now that the set-up is up (it needs none).
      if (state.folder && state.folder.demo) loadDisc(state.folder).catch(() => {});
      setTimeout(keepOffline, 500);
    },
  });
  loaded('module');
  let script = '';
  if (params.get('input')) {
    try {
      script = await urlScript(params.get('input'));
    } catch (err) {
      say('page: ' + err.message);
      showStatus(err.message, true);
      $('start').hidden = true;
      return;
    }
  }
  const demo = await demoComing;
  demo.scripted = params.has('input');
  await start(demo, script);
}
main().catch((err) => {
  say('page: ' + err.message);
  showStatus('could not start: ' + err.message, true);
});
// The offline copy, once the first frame is up: its download does not
// delay the start.
function keepOffline() {
  if (keepOffline.done || !('serviceWorker' in navigator) || !window.isSecureContext) return;
  keepOffline.done = true;
  navigator.serviceWorker.register('sw.js').catch((err) => say('page: no offline copy: ' + err.message));
}
setTimeout(keepOffline, 10000);
