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
  folder: null,        // {key, name, files: Map path -> Uint8Array, demo}
  running: null,       // promise of the run in progress
  program: '',
  status: null,        // exit status of the last program; null while one runs
  flow: 0,             // bumped when another folder is opened
  firstFrameMs: null,  // first frame on the canvas, from the page's start
  consoleText: '',
  report: null,
};

// ---- console and status -----------------------------------------------------------

function say(text) {
  state.consoleText += text + '\n';
  const el = $('console');
  el.textContent += text + '\n';
  el.scrollTop = el.scrollHeight;
}

function showStatus(text) { $('status').textContent = text; }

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

// The frame scaled by a whole factor that fits; in fullscreen, as large as
// fits with its shape kept.
function layout() {
  const box = $('stage');
  const full = document.fullscreenElement === box;
  const availW = full ? window.innerWidth : Math.max(box.clientWidth, canvas.width);
  const availH = full ? window.innerHeight : Math.max(window.innerHeight - box.getBoundingClientRect().top - 8, canvas.height);
  let scale = Math.min(availW / canvas.width, availH / canvas.height);
  if (!full) scale = Math.max(1, Math.floor(scale));
  canvas.style.width = Math.floor(canvas.width * scale) + 'px';
  canvas.style.height = Math.floor(canvas.height * scale) + 'px';
}
window.addEventListener('resize', layout);
document.addEventListener('fullscreenchange', layout);

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else $('stage').requestFullscreen().catch(() => say('page: this browser did not allow fullscreen'));
}

// ---- sound --------------------------------------------------------------------------

const sound = {
  ctx: null, node: null, ready: false, epoch: 0,
  reported: 0, sent: 0,  // frames the worklet last said it held; frames sent since
  captures: new Map(), nextCapture: 1,
};

async function startSound() {
  if (sound.ctx) return;
  try {
    // A larger output buffer: the sound thread wakes less often.
    sound.ctx = new AudioContext({sampleRate: 44100, latencyHint: 'playback'});
    await sound.ctx.audioWorklet.addModule('sound.js');
    sound.node = new AudioWorkletNode(sound.ctx, 'pc-sound', {outputChannelCount: [2]});
    sound.node.connect(sound.ctx.destination);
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
    await sound.ctx.resume();
    sound.ready = true;
    $('sound').hidden = true;
  } catch (err) {
    $('sound').textContent = 'no sound: ' + err.message;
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

document.addEventListener('keydown', (e) => {
  startSound();
  if (e.code === 'Enter' && e.altKey) {
    if (!e.repeat) toggleFullscreen();
    e.preventDefault();
    return;
  }
  if (call('web_key', ['string', 'number'], [e.code, 1]) && !e.ctrlKey && !e.metaKey) e.preventDefault();
});
document.addEventListener('keyup', (e) => {
  if (call('web_key', ['string', 'number'], [e.code, 0])) e.preventDefault();
});
window.addEventListener('blur', () => call('web_release_keys', [], []));
document.addEventListener('pointerdown', () => startSound());

function pointer(e, button, down) {
  const r = canvas.getBoundingClientRect();
  const x = Math.min(canvas.width - 1, Math.max(0, Math.floor((e.clientX - r.left) * canvas.width / r.width)));
  const y = Math.min(canvas.height - 1, Math.max(0, Math.floor((e.clientY - r.top) * canvas.height / r.height)));
  call('web_mouse', ['number', 'number', 'number', 'number'], [x, y, button, down ? 1 : 0]);
}
const buttonOf = (e) => (e.button === 0 ? 0 : e.button === 2 ? 1 : -1);
canvas.addEventListener('pointermove', (e) => pointer(e, -1, false));
canvas.addEventListener('pointerdown', (e) => { canvas.setPointerCapture(e.pointerId); pointer(e, buttonOf(e), true); });
canvas.addEventListener('pointerup', (e) => pointer(e, buttonOf(e), false));
canvas.addEventListener('contextmenu', (e) => e.preventDefault());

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
  const db = await storeReady;
  if (!folder || !FS || !db) return;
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

async function demoFolder() {
  const names = await (await fetch('demo.json')).json();
  const files = new Map();
  await Promise.all(names.map(async (name) => {
    const r = await fetch('demo/' + name);
    if (!r.ok) throw new Error('demo/' + name + ': ' + r.status);
    files.set(name, new Uint8Array(await r.arrayBuffer()));
  }));
  return {key: 'demo', name: 'demo', files, demo: true};
}

// The folder as drive C:, with what the programs wrote into it on earlier visits.
async function mount(folder) {
  const FS = state.mod.FS;
  if (!FS.analyzePath(kGame).exists) FS.mkdir(kGame);
  removeTree(FS, kGame);
  writeTree(FS, folder.files);
  const stored = await storedFiles(folder.key);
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

function readEntry(entry, prefix, out) {
  if (entry.isFile) {
    return new Promise((resolve, reject) => entry.file(async (f) => {
      out.set(prefix + entry.name, new Uint8Array(await f.arrayBuffer()));
      resolve();
    }, reject));
  }
  const reader = entry.createReader();
  const all = [];
  return new Promise((resolve, reject) => {
    const next = () => reader.readEntries(async (batch) => {
      if (!batch.length) {
        try {
          for (const e of all) await readEntry(e, prefix + entry.name + '/', out);
          resolve();
        } catch (err) { reject(err); }
        return;
      }
      all.push(...batch);
      next();
    }, reject);
    next();
  });
}

async function openPicked(name, files) {
  if (!files.size) {
    say(`page: the folder "${name}" has no files`);
    return;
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
      for (const sub of await new Promise((res, rej) => dir.createReader().readEntries(res, rej)))
        await readEntry(sub, '', files);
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
  const stored = await storedFiles(state.folder.key);
  const changed = [...stored].filter(([, data]) => data !== null);
  if (!changed.length) return say('page: the programs have changed no file of this folder yet');
  const a = document.createElement('a');
  a.href = URL.createObjectURL(zip(changed));
  a.download = state.folder.name + '-changed.zip';
  a.click();
  say('page: downloaded ' + changed.map(([p]) => p).join(', '));
});

$('fullscreen').addEventListener('click', toggleFullscreen);

// ---- runs -------------------------------------------------------------------------------

async function runProgram(program, args, script) {
  const cue = program === 'setup' ? '' : discOf(state.folder);
  const virtual = params.get('clock') === 'virtual' ? 1 : 0;
  state.program = program;
  state.status = null;
  showStatus(`${program.toUpperCase()} running on the ${state.folder.demo ? 'demo folder' : 'folder "' + state.folder.name + '"'}`);
  const run = state.mod.ccall('web_run', 'number', ['string', 'string', 'string', 'string', 'number', 'string'],
                              [program, args, kGame, cue, virtual, script], {async: true});
  state.running = run;
  const status = await run;
  state.running = null;
  state.report = JSON.parse(state.mod.UTF8ToString(state.mod._web_report()) || 'null');
  await persist();
  state.status = status;
  showStatus(`${program.toUpperCase()} ended with status ${status}`);
  return status;
}

// The demo plays its music from the CD: device code 4, which the set-up
// menu does not offer (as the native demo does).
function musicDevice() {
  const FS = state.mod.FS, path = kGame + '/GAME.INI';
  const ini = FS.readFile(path);
  ini[0] = 4;
  ini[1] = 0;
  FS.writeFile(path, ini);
  say('demo: GAME.INI device code set to 4 (CD audio, not offered by the set-up menu), so the opening plays its music');
}

async function flow(folder) {
  const id = ++state.flow;
  if (state.running) {
    call('web_stop', ['string'], ['another folder was opened']);
    await state.running.catch(() => {});
  }
  if (id !== state.flow) return;
  await mount(folder);
  const args = params.get('args') || '';
  let script = '';
  if (params.get('input')) {
    const r = await fetch(params.get('input'));
    if (!r.ok) return say(`page: cannot read the input script ${params.get('input')}: ${r.status}`);
    script = await r.text();
  }
  const program = params.get('program');
  if (program) return runProgram(program, args, script);
  await runProgram('setup', args, script);
  if (id !== state.flow) return;
  if (folder.demo) musicDevice();
  if (id === state.flow) await runProgram('play', '', '');
}

async function start(folder) {
  try {
    await flow(folder);
  } catch (err) {
    say('page: ' + (err && err.message ? err.message : err));
    showStatus('stopped: ' + (err && err.message ? err.message : err));
  }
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

async function main() {
  showStatus('loading…');
  state.mod = await createPcMachine({
    print: (t) => say(t),
    printErr: (t) => say(t),
    pcPresent: present,
    pcShot: (name, data, width, height) => shots.set(name, {width, height, data}),
    pcAudioQueued: audioQueued,
    pcAudioReset: audioReset,
    pcAudioSend: audioSend,
    // From the start of the page's navigation.
    pcFirstFrame: () => { if (state.firstFrameMs === null) state.firstFrameMs = performance.now(); },
  });
  await start(await demoFolder());
}
main().catch((err) => { say('page: ' + err.message); showStatus('could not start: ' + err.message); });
