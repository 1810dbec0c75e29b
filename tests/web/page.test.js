// SPDX-License-Identifier: GPL-2.0-or-later
// The web page in real headless Chromium, against the native programs run
// headless on the same data: the frames, the files written and the sound
// are the native ones; what the programs write survives a reload; a broken
// folder gives the native message on the page; the page stays small. The
// tests named "chromium (DevTools)" need what only Chromium's DevTools
// protocol does (touch, drops, the folder input, the network, offline,
// downloads); the others here could run anywhere but drive Chromium; the
// last ones, named by their engine, run in Firefox ESR and WebKitGTK too
// (engines.js; WebKitGTK needs the X display the test suite runs on).
//
// PCMACHINE_SITE: the built site (build/web/site); PCMACHINE_BIN: the native
// programs (build/bin).
'use strict';
const assert = require('node:assert/strict');
const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');

const {Browser, serve} = require('./browser.js');
const {engines} = require('./engines.js');
const {readPng, readWav} = require('./media.js');

const root = path.resolve(__dirname, '../..');
const site = path.resolve(process.env.PCMACHINE_SITE || path.join(root, 'build/web/site'));
const bin = path.resolve(process.env.PCMACHINE_BIN || path.join(root, 'build/bin'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A scratch folder with a fresh copy of the demo data in `data`.
function scratch() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pcmachine-web-'));
  fs.cpSync(path.join(site, 'demo'), path.join(dir, 'data'), {recursive: true});
  return dir;
}

// `program`: setup, opening or play, built as vor2-setup, vor2-opening, vor2-play.
function native(program, args, cwd) {
  const r = spawnSync(path.join(bin, 'vor2-' + program), args, {cwd, encoding: 'latin1'});
  if (r.error) throw r.error;
  return r;
}

// The set-up's Sound Blaster menus, a shot of each (the demo's key script).
const kSetupKeys = `1s shot s1.png
1.5s key Up
2s shot s2.png
2.5s key Enter
3s shot s3.png
3.5s key Enter
4s shot s4.png
4.5s key Enter
5s shot s5.png
5.5s key Enter
`;

// One browser, the site and a scratch folder served on 127.0.0.1; the
// scratch folder goes away afterwards.
async function withPage(dir, fn, {profile} = {}) {
  const server = await serve({'/fx/': dir + '/', '/': site + '/'});
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await Browser.launch({profile});
  browser.server = server;
  try {
    const page = await browser.newPage();
    await fn(page, base, browser);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// Where the tests leave the screenshots they take of the page, for a person
// to look at (PCMACHINE_SHOTS=DIR); a scratch folder otherwise.
function shotFile(dir, name) {
  const out = process.env.PCMACHINE_SHOTS || dir;
  fs.mkdirSync(out, {recursive: true});
  return path.join(out, name);
}

// The members of a ZIP archive of stored files: name -> bytes.
function readZip(file) {
  const b = fs.readFileSync(file), out = new Map();
  for (let p = 0; b.readUInt32LE(p) === 0x04034b50;) {
    const size = b.readUInt32LE(p + 18), n = b.readUInt16LE(p + 26), extra = b.readUInt16LE(p + 28);
    assert.equal(b.readUInt16LE(p + 8), 0, 'stored');
    const name = b.toString('utf8', p + 30, p + 30 + n);
    out.set(name, b.subarray(p + 30 + n + extra, p + 30 + n + extra + size));
    p += 30 + n + extra + size;
  }
  return out;
}

function assertSameFrame(web, file, what) {
  const png = readPng(file);
  assert.ok(web, `${what}: the page took no shot`);
  assert.equal(`${web.width}x${web.height}`, `${png.width}x${png.height}`, `${what}: size`);
  if (!web.data.equals(png.rgba)) {
    let i = 0;
    while (web.data[i] === png.rgba[i]) ++i;
    const px = i >> 2;
    assert.fail(`${what}: first differing pixel (${px % png.width}, ${Math.floor(px / png.width)})`);
  }
}

// Waits up to 5 s for the display to be the PNG `file`, then compares.
async function frameComes(page, file, what) {
  const want = readPng(file).rgba;
  for (let i = 0; i < 100 && !(await page.frame()).data.equals(want); ++i) await sleep(50);
  assertSameFrame(await page.frame(), file, what);
}

test('the set-up menus after a key script: frames and written files as natively', async () => {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, 'keys.txt'), kSetupKeys);
  const r = native('setup', ['--headless', '--data', 'data', '--input', 'keys.txt'], dir);
  assert.equal(r.status, 0, r.stderr);
  await withPage(dir, async (page, base) => {
    await page.goto(`${base}?program=setup&clock=virtual&input=fx/keys.txt`);
    await page.until('pcmachine.status() !== null', 60000, 'the set-up to end');
    assert.equal(await page.eval('pcmachine.status()'), 0);
    for (const n of [1, 2, 3, 4, 5]) assertSameFrame(await page.shot(`s${n}.png`), path.join(dir, `s${n}.png`), `shot ${n}`);
    for (const f of ['GAME.INI', 'PLAY.BAT'])
      assert.ok((await page.readFile(f)).equals(fs.readFileSync(path.join(dir, 'data', f))), `${f} as the native set-up wrote it`);
  });
});

test('keys pressed on the page and input() lines reach the set-up, in real time', async () => {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, 'keys.txt'), kSetupKeys);
  native('setup', ['--headless', '--data', 'data', '--input', 'keys.txt'], dir);
  await withPage(dir, async (page, base) => {
    await page.goto(`${base}?program=setup`);
    await page.until('pcmachine.machineMs() > 1500', 30000, 'the set-up menu');
    assertSameFrame(await page.frame(), path.join(dir, 's1.png'), 'the first menu');
    for (const type of ['rawKeyDown', 'keyUp'])
      await page.send('Input.dispatchKeyEvent', {type, code: 'ArrowUp', key: 'ArrowUp', windowsVirtualKeyCode: 38});
    const want = readPng(path.join(dir, 's2.png')).rgba;
    for (let i = 0; i < 100 && !(await page.frame()).data.equals(want); ++i) await sleep(50);
    assertSameFrame(await page.frame(), path.join(dir, 's2.png'), 'the menu after Up');
    // A line of the input-script language from a script of the page's own: back down to NONE.
    assert.equal(await page.eval('pcmachine.input("key Down")'), true);
    assert.equal(await page.eval('pcmachine.input("key Nonsense")'), false, 'a bad line is refused');
    const none = readPng(path.join(dir, 's1.png')).rgba;
    for (let i = 0; i < 100 && !(await page.frame()).data.equals(none); ++i) await sleep(50);
    assertSameFrame(await page.frame(), path.join(dir, 's1.png'), 'the menu after input("key Down")');
  });
});

test('the opening at 3 s, 12 s, 25 s and 36 s: frames as natively', async () => {
  const dir = scratch();
  const times = [3, 12, 25, 36];
  fs.writeFileSync(path.join(dir, 'shots.txt'), times.map((t) => `${t}s shot o${t}.png\n`).join(''));
  const r = native('opening', ['--headless', '--data', 'data', '--cd', 'data/cd/disc.cue',
                               ...times.flatMap((t) => ['--shot', `${t}s=o${t}.png`])], dir);
  assert.ok(fs.existsSync(path.join(dir, 'o36.png')), r.stderr);
  await withPage(dir, async (page, base) => {
    await page.goto(`${base}?program=opening&clock=virtual&input=fx/shots.txt`);
    await page.until('pcmachine.shot("o36.png")', 120000, 'the shot at 36 s');
    for (const t of times) assertSameFrame(await page.shot(`o${t}.png`), path.join(dir, `o${t}.png`), `${t} s`);
  });
});

test('chromium (DevTools): what the set-up wrote is there after a reload; a script from the address leaves it alone', async () => {
  const dir = scratch();
  const original = fs.readFileSync(path.join(dir, 'data', 'GAME.INI'));
  await withPage(dir, async (page, base, browser) => {
    // A player's run: the keys as the page's own script interface sends them.
    await page.goto(`${base}?program=setup`);
    await page.until('pcmachine.machineMs() > 1000', 30000, 'the set-up menu');
    for (const line of ['+0.2s key Up', '+0.6s key Enter', '+1s key Enter', '+1.4s key Enter', '+1.8s key Enter'])
      assert.equal(await page.eval(`pcmachine.input(${JSON.stringify(line)})`), true);
    await page.until('pcmachine.status() === 0', 30000, 'the set-up to end');
    await page.eval('pcmachine.persist()');
    const written = {ini: await page.readFile('GAME.INI'), bat: await page.readFile('PLAY.BAT')};
    assert.ok(!written.ini.equals(original), 'the set-up changed GAME.INI');
    assert.ok(written.bat && written.bat.length > 0, 'the set-up wrote PLAY.BAT');
    // The download button: a ZIP archive of the files the set-up changed.
    const downloads = path.join(dir, 'downloads');
    await browser.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.eval('document.getElementById("download").click()');
    const zipFile = path.join(downloads, 'demo-changed.zip');
    for (let i = 0; i < 200 && !fs.existsSync(zipFile); ++i) await sleep(50);
    const entries = readZip(zipFile);
    assert.deepEqual([...entries.keys()].sort(), ['GAME.INI', 'PLAY.BAT']);
    assert.ok(entries.get('GAME.INI').equals(written.ini) && entries.get('PLAY.BAT').equals(written.bat));
    // A link with a script (here a data: URL) that picks another card: it
    // runs on the demo folder as shipped, and nothing it writes is kept.
    const script = encodeURIComponent('1s key Down\n1.5s key Enter\n2s key Enter\n2.5s key Enter\n');
    await page.goto(`${base}?program=setup&input=data:text/plain,${script}`);
    await page.until('pcmachine.machineMs() > 0', 30000, 'the scripted set-up');
    assert.ok((await page.readFile('GAME.INI')).equals(original), 'the script starts on the demo as shipped');
    await page.until('pcmachine.status() !== null', 60000, 'the scripted set-up to end');
    assert.ok(!(await page.readFile('GAME.INI')).equals(written.ini), 'the script wrote another GAME.INI');
    // Again, now waiting in its first menu: the folder as the player's run left it.
    await page.goto(`${base}?program=setup`);
    await page.until('pcmachine.machineMs() > 500', 30000, 'the set-up to run');
    assert.ok((await page.readFile('GAME.INI')).equals(written.ini), 'GAME.INI after the reload');
    assert.ok((await page.readFile('PLAY.BAT')).equals(written.bat), 'PLAY.BAT after the reload');
    assert.match(await page.eval('pcmachine.console()'), /back from the browser's storage/);
  });
});

test('the sound that reaches Web Audio during the opening is its music', async () => {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, 'keys.txt'), kSetupKeys.replace(/^.*shot.*\n/gm, ''));
  // Natively as the page does it: the set-up, device code 4, PLAY.BAT.
  native('setup', ['--headless', '--data', 'data', '--input', 'keys.txt'], dir);
  const ini = path.join(dir, 'data', 'GAME.INI');
  const bytes = fs.readFileSync(ini);
  bytes[0] = 4;
  bytes[1] = 0;
  fs.writeFileSync(ini, bytes);
  native('play', ['--headless', '--data', 'data', '--cd', 'data/cd/disc.cue', '--audio', 'music.wav', '--limit', '40s'], dir);
  const wav = readWav(path.join(dir, 'music.wav')).samples;

  await withPage(dir, async (page, base) => {
    await page.goto(`${base}?input=fx/keys.txt`);
    assert.equal(await page.eval('pcmachine.soundStarted()'), false, 'no sound before a click');
    await page.until('pcmachine.firstFrameMs()', 10000, 'the first frame');
    // The overlay over the first frame names the keys; a click on it starts
    // the sound and gives the canvas the keys.
    const overlay = await page.eval(`(() => { const e = document.getElementById('start'), r = e.getBoundingClientRect();
      return {shown: !e.hidden, text: e.textContent, x: r.x + r.width / 2, y: r.y + r.height / 2}; })()`);
    assert.ok(overlay.shown, 'the overlay shows');
    for (const k of ['Enter', 'Esc', 'mouse button']) assert.ok(overlay.text.includes(k), `it names ${k}: ${overlay.text}`);
    await page.click(overlay.x, overlay.y);
    await page.until('pcmachine.soundStarted()', 10000, 'the sound to start after a click');
    assert.equal(await page.eval('document.getElementById("start").hidden'), true, 'the overlay is gone');
    assert.equal(await page.eval('document.activeElement.id'), 'screen', 'the canvas has the keys');
    await page.until('pcmachine.program() === "play" && pcmachine.machineMs() > 8000', 60000, 'the opening to play 8 s');
    const played = await page.eval(`pcmachine.soundPlayed().then((s) => ({segments: s.segments,
      samples: Array.from(s.samples.subarray(s.samples.length - 2 * 44100 * 2))}))`);
    const got = Int16Array.from(played.samples);
    let energy = 0;
    for (const v of got) energy += v * v;
    assert.ok(Math.sqrt(energy / got.length) > 500, 'the last 2 s played are not silence');
    // The frames played are the native stream's, from one place on: the
    // real-time run starts the disc at about the same machine time as the
    // virtual one, not at the same microsecond.
    const last = played.segments[played.segments.length - 1];
    assert.ok(last.count >= 2 * 44100, `one stretch of 2 s at least: ${JSON.stringify(played.segments)}`);
    const first = last.first + last.count - 2 * 44100;
    // The CD track's resampler computes in floating point, natively with
    // the host's vector code and maths library: a sample may round the other
    // way (1 apart), no more.
    const near = (a, b) => Math.abs(a - b) <= 1;
    const matchesAt = (o, n) => {
      for (let i = 0; i < n; ++i) if (!near(wav[o * 2 + i], got[i])) return false;
      return true;
    };
    let at = -1;
    for (let d = 0; d <= 3 * 44100 && at < 0; ++d) {
      for (const o of [first - d, first + d]) if (o >= 0 && matchesAt(o, 256)) { at = o; break; }
    }
    assert.ok(at >= 0, `the 2 s played are in the native run's sound within 3 s of stream frame ${first}`);
    const want = wav.subarray(at * 2, at * 2 + got.length);
    let same = 0, close = 0;
    for (let i = 0; i < got.length; ++i) {
      if (got[i] === want[i]) ++same;
      if (near(got[i], want[i])) ++close;
    }
    assert.equal(close, got.length, `samples as the native run's from stream frame ${at} (played at ${first})`);
    assert.ok(same >= 0.99 * got.length, `${same} of ${got.length} samples equal to the native run's`);
  });
});

test('chromium (DevTools): a tap on the picture ends the opening in its first scene, as a click in the window does', async () => {
  const dir = scratch();
  await withPage(dir, async (page, base) => {
    await page.goto(`${base}?program=opening`);
    await page.until('pcmachine.firstFrameMs()', 20000, 'the first frame');
    const at = async (id) => page.eval(`(() => { const r = document.getElementById('${id}').getBoundingClientRect();
      return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()`);
    const overlay = await at('start');
    await page.click(overlay.x, overlay.y);  // the overlay takes this one
    await page.until('pcmachine.machineMs() > 3000', 30000, 'the first scene');
    const screen = await at('screen');
    await page.click(screen.x, screen.y);  // press and release at one instant
    await page.until('pcmachine.status() !== null', 20000, 'the opening to end');
    assert.equal(await page.eval('pcmachine.status()'), 0);
    const ms = await page.eval('pcmachine.report().machine_ms');
    assert.ok(ms > 3000 && ms < 8000, `ended at the tap, not at the end of the opening: ${ms} ms`);
  });
});

test('PLAY.BAT on the demo folder ends as natively: its notes, no error', async () => {
  const dir = scratch();
  const keys = '1s key Up\n1.5s key Enter\n2s key Enter\n2.5s key Enter\n3s key Enter\n';
  fs.writeFileSync(path.join(dir, 'keys.txt'), keys);
  assert.equal(native('setup', ['--headless', '--data', 'data', '--input', 'keys.txt'], dir).status, 0);
  const r = native('play', ['--headless', '--data', 'data', '--cd', 'data/cd/disc.cue'], dir);
  assert.equal(r.status, 0, r.stderr);
  assert.doesNotMatch(r.stderr, /is not in|not what the program expects/, 'natively no hint');
  await withPage(dir, async (page, base) => {
    await page.goto(`${base}?clock=virtual&input=fx/keys.txt`);
    await page.until('pcmachine.program() === "play" && pcmachine.status() !== null', 120000, 'PLAY.BAT to end');
    assert.equal(await page.eval('pcmachine.status()'), 0);
    const shown = await page.eval(`(() => { const s = document.getElementById('status'), m = document.getElementById('end-message');
      return {status: s.textContent, statusError: s.classList.contains('error'), end: m.textContent,
              endError: m.classList.contains('error'), console: pcmachine.console()}; })()`);
    const text = JSON.stringify(shown);
    assert.ok(!shown.statusError && !shown.endError, `not shown as an error: ${text}`);
    assert.match(shown.end, /^PLAY\.BAT ended\./, text);
    assert.doesNotMatch(shown.status + shown.end, /is not in|expects|open the game/, text);
    assert.match(shown.console, /RZ\.EXE is not part of this system; skipped/, 'the interpreter\'s note is on the page');
  });
});

test('chromium (DevTools): a folder with a missing file: the native message and what to do, on the page', async () => {
  const dir = scratch();
  fs.rmSync(path.join(dir, 'data', 'INSTALL.R16'));
  const r = native('setup', ['--headless', '--data', 'data'], dir);
  const message = 'Error Load File Install.r16';
  assert.ok(r.stdout.includes(message), r.stdout);
  await withPage(dir, async (page, base) => {
    await page.goto(`${base}?program=setup&clock=virtual`);
    await page.until('pcmachine.program() === "setup"', 30000);
    // The folder, through the page's folder input, as a player picks it.
    const {result} = await page.send('Runtime.evaluate', {expression: 'document.getElementById("picker")'});
    await page.send('DOM.enable');
    await page.send('DOM.setFileInputFiles', {files: [path.join(dir, 'data')], objectId: result.objectId});
    await page.until(`pcmachine.console().includes(${JSON.stringify(message)})`, 30000, 'the message');
    await page.until('pcmachine.status() !== null', 30000, 'the set-up to end');
    assert.equal(await page.eval('pcmachine.status()'), r.status);
    const shown = await page.eval(`({console: document.getElementById('console').textContent,
      status: document.getElementById('status').textContent, end: document.getElementById('end').hidden ? '' :
      document.getElementById('end-message').textContent})`);
    assert.ok(shown.console.includes(message), `the page shows: ${shown.console}`);
    for (const [where, text] of Object.entries(shown)) {
      assert.doesNotMatch(text, /[\x00-\x08\x0b-\x1f\x7f]/, `no control glyph in the ${where}`);
      if (where === 'console') continue;
      assert.match(text, /INSTALL\.R16 is not in the folder "data"/, `the ${where} names the file and the folder`);
      assert.match(text, /open the game's own folder/, `the ${where} says what to do`);
    }
    assert.ok(!(await page.readFile('INSTALL.R16')), 'drive C: is the folder picked');
    await page.screenshot(shotFile(dir, 'missing-file.png'));
  });
});

test('chromium (DevTools): a dropped folder of 150 entries: every file on drive C:', async () => {
  const dir = scratch();
  const data = path.join(dir, 'data');
  // More entries than a folder reader gives in one batch, at the top and below.
  fs.mkdirSync(path.join(data, 'more'));
  for (const [sub, n] of [['', 150 - fs.readdirSync(data).length], ['more', 120]]) {
    for (let i = 0; i < n; ++i) fs.writeFileSync(path.join(data, sub, `EXTRA${String(i).padStart(3, '0')}.TXT`), `${sub}${i}`);
  }
  assert.equal(fs.readdirSync(data).length, 150);
  const all = fs.readdirSync(data, {recursive: true}).filter((p) => fs.statSync(path.join(data, p)).isFile());
  await withPage(dir, async (page, base) => {
    await page.goto(`${base}?program=setup`);
    await page.until('pcmachine.program() === "setup"', 30000, 'the set-up');
    for (const type of ['dragEnter', 'dragOver', 'drop'])
      await page.send('Input.dispatchDragEvent', {type, x: 300, y: 300, data: {items: [], files: [data], dragOperationsMask: 1}});
    await page.until('pcmachine.console().includes(\'opened folder "data"\')', 30000, 'the dropped folder');
    assert.match(await page.eval('pcmachine.console()'), new RegExp(`opened folder "data" \\(${all.length} files\\)`));
    // Drive C: is the new folder once the run before it has stopped.
    await page.until('pcmachine.readFile("EXTRA000.TXT") !== null', 30000, 'the folder on drive C:');
    const missing = await page.eval(`${JSON.stringify(all)}.filter((p) => {
      const d = pcmachine.readFile(p);
      return !d || (/EXTRA/.test(p) && new TextDecoder().decode(d) !== (p.startsWith('more/') ? 'more' : '') + Number(p.slice(-7, -4)));
    })`);
    assert.deepEqual(missing, [], 'every file, as it is in the folder');
  });
});

test('an address naming a script that does not load, or no program: the page says so and runs nothing', async () => {
  const dir = scratch();
  await withPage(dir, async (page, base) => {
    for (const [query, want] of [[`program=setup&input=${encodeURIComponent('fx/none.txt')}`, /fx\/none\.txt could not be read: the server answered 404/],
                                 [`program=setup&input=${encodeURIComponent('http://127.0.0.1:9/keys.txt')}`, /could not be read: it is on another site/],
                                 ['program=xyz', /no program "xyz": it can name setup, opening, play/]]) {
      const input = query;
      await page.goto(`${base}?${query}`);
      await page.until('/could not|stopped/.test(document.getElementById("status").textContent)', 20000, `the status for ${input}`);
      assert.match(await page.eval('document.getElementById("status").textContent'), want);
      await sleep(500);
      assert.equal(await page.eval('pcmachine.program()'), '', `no program ran for ${input}`);
      assert.equal(await page.eval('pcmachine.machineMs()'), -1);
    }
  });
});

// The bytes of the requests the page made before the set-up's first frame,
// by URL (what it fetches once the frame is up, the disc, is left out: the
// browser's clock for a request and the page's for the frame are compared).
async function wireUntilFirstFrame(page, url) {
  const sizes = new Map(), urls = new Map(), sent = new Map();
  page.browser.listeners.push((msg) => {
    if (msg.sessionId !== page.sessionId) return;
    if (msg.method === 'Network.requestWillBeSent') sent.set(msg.params.requestId, msg.params.wallTime * 1000);
    if (msg.method === 'Network.responseReceived') urls.set(msg.params.requestId, msg.params.response);
    if (msg.method === 'Network.loadingFinished') sizes.set(msg.params.requestId, msg.params.encodedDataLength);
  });
  await page.send('Network.enable');
  await page.goto(url);
  await page.until('pcmachine.firstFrameMs()', 20000, 'the first frame');
  const frameAt = await page.eval('performance.timeOrigin + pcmachine.firstFrameMs()');
  await sleep(500);  // the requests made before it finish
  const out = new Map();
  for (const [id, n] of sizes) {
    if (!(sent.get(id) <= frameAt)) continue;
    out.set(urls.get(id).url, {bytes: n, encoding: urls.get(id).headers['content-encoding'] || urls.get(id).headers['Content-Encoding']});
  }
  return out;
}

test('chromium (DevTools): until the first frame: under 2 MB on the wire, compressed, and no CD track', async () => {
  const dir = scratch();
  await withPage(dir, async (page, base) => {
    const wire = await wireUntilFirstFrame(page, base);
    const total = [...wire.values()].reduce((s, r) => s + r.bytes, 0);
    assert.ok(total < 2 * 1024 * 1024, `${total} bytes: ${[...wire].map(([u, r]) => `${u} ${r.bytes}`).join(', ')}`);
    const wasm = [...wire].find(([u]) => u.endsWith('pcmachine.wasm'));
    assert.ok(wasm, 'the module was fetched');
    assert.equal(wasm[1].encoding, 'br', 'the module comes as its brotli copy');
    assert.deepEqual([...wire.keys()].filter((u) => u.includes('/demo/cd/')), [], 'no file of the disc before the first frame');
    // The set-up goes on without it; the disc follows by itself, for PLAY.BAT.
    await page.until('pcmachine.readFile("cd/disc.cue") && pcmachine.readFile("cd/TRACK25.FLAC")', 30000, 'the disc');
  });
});

test('chromium (DevTools): on a slow line: loading with its progress, then "Click to start" once a click starts', async () => {
  const dir = scratch();
  await withPage(dir, async (page, base) => {
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', {offline: false, latency: 40, downloadThroughput: 2e6 / 8, uploadThroughput: 2e6 / 8});
    await page.send('Page.navigate', {url: `${base}?program=setup`});
    const seen = [];
    for (let i = 0; i < 600; ++i) {
      const now = await page.eval(`window.pcmachine ? {title: document.getElementById('start-title').textContent,
        bar: document.getElementById('loading').hidden ? null : document.getElementById('loading').value,
        running: pcmachine.program() !== ''} : null`).catch(() => null);
      if (now) seen.push(now);
      if (now && now.running && now.title === 'Click to start') break;
      await sleep(100);
    }
    const text = JSON.stringify(seen.filter((s, i) => i === 0 || JSON.stringify(s) !== JSON.stringify(seen[i - 1])));
    const before = seen.filter((s) => !s.running), after = seen.filter((s) => s.running);
    assert.ok(before.length > 5 && before.every((s) => s.title === 'Loading…' && s.bar !== null), `loading first: ${text}`);
    assert.ok(before.some((s) => s.bar > 0.05 && s.bar < 0.95), `the bar moves: ${text}`);
    assert.ok(before.every((s, i) => i === 0 || s.bar >= before[i - 1].bar), `and never back: ${text}`);
    assert.ok(after.length && after.at(-1).title === 'Click to start' && after.at(-1).bar === null, text);
  });
});

test('chromium (DevTools): a player\'s folder picked one level up, with a device without music: found, and the note as natively', async () => {
  const dir = scratch();
  fs.mkdirSync(path.join(dir, 'up'));
  fs.renameSync(path.join(dir, 'data'), path.join(dir, 'up', 'data'));
  const ini = path.join(dir, 'up', 'data', 'GAME.INI');
  const bytes = fs.readFileSync(ini);
  bytes[0] = 3;
  bytes[1] = 0;
  fs.writeFileSync(ini, bytes);
  const r = native('opening', ['--headless', '--data', 'up/data', '--cd', 'up/data/cd/disc.cue', '--limit', '1s'], dir);
  const note = /the opening plays CD music only with device code 4 or 5 in GAME\.INI, and GAME\.INI holds device code 3 \(the set-up menu offers 0 to 3\)/;
  assert.match(r.stderr, note, 'natively');
  await withPage(dir, async (page, base) => {
    await page.goto(`${base}?program=opening`);
    await page.until('pcmachine.program() === "opening"', 30000, 'the demo\'s opening');
    const {result} = await page.send('Runtime.evaluate', {expression: 'document.getElementById("picker")'});
    await page.send('DOM.enable');
    await page.send('DOM.setFileInputFiles', {files: [path.join(dir, 'up')], objectId: result.objectId});
    await page.until('pcmachine.console().includes(\'opened folder "data"\') && pcmachine.machineMs() > 500', 30000, 'the folder');
    const text = await page.eval('pcmachine.console()');
    assert.match(text, /the folder "up" holds only the folder "data"/);
    assert.match(text, note, 'on the page');
    assert.match(text, /for the music: set device code 4/);
    assert.equal((await page.readFile('GAME.INI'))[0], 3, 'the player\'s GAME.INI, as it is');
    // As in the window: F9 once asks, again writes device code 4, every other byte kept.
    assert.match(await page.eval('document.getElementById("status").textContent'), /F9 switches this folder to the CD music/);
    await page.click(...Object.values(await page.centre('#start')));
    await page.press('F9');
    assert.match(await page.eval('document.getElementById("status").textContent'), /^F9 again to write device code 4/);
    assert.equal((await page.readFile('GAME.INI'))[0], 3, 'not yet');
    await page.press('F9');
    assert.match(await page.eval('document.getElementById("status").textContent'), /^GAME\.INI now holds device code 4/);
    // Read through the module's file system, which opens no file of mode 0.
    assert.ok((await page.readFile('GAME.INI')).equals(Buffer.from([4, 0, ...bytes.subarray(2)])), 'device code 4, the rest kept');
  });
});

test('chromium (DevTools): on a phone: keys on the page, a tap is a click, the page neither scrolls nor zooms', async () => {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, 'keys.txt'), kSetupKeys);
  native('setup', ['--headless', '--data', 'data', '--input', 'keys.txt'], dir);
  await withPage(dir, async (page, base) => {
    await page.send('Emulation.setDeviceMetricsOverride', {width: 390, height: 844, deviceScaleFactor: 3, mobile: true});
    await page.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
    await page.goto(`${base}?program=setup`);
    await page.until('pcmachine.machineMs() > 1500', 30000, 'the set-up menu');
    await page.screenshot(shotFile(dir, 'phone-start.png'));
    const look = await page.eval(`(() => { const c = document.getElementById('screen').getBoundingClientRect();
      return {touch: document.body.classList.contains('touch'), pad: getComputedStyle(document.getElementById('pad')).display,
              canvas: [c.left, c.right], width: document.documentElement.scrollWidth,
              touchAction: [document.body, document.getElementById('screen')].map((e) => getComputedStyle(e).touchAction)}; })()`);
    assert.ok(look.touch && look.pad !== 'none', `the keys show: ${JSON.stringify(look)}`);
    assert.ok(look.canvas[0] >= 0 && look.canvas[1] <= 390 && look.width <= 390, `the frame fits the width: ${JSON.stringify(look)}`);
    assert.deepEqual(look.touchAction, ['none', 'none']);
    // A tap on the overlay starts; a finger on the page's Up key is the key Up.
    await page.touch(await page.centre('#start'));
    await page.until('document.getElementById("start").hidden', 5000, 'the overlay to go');
    await page.touch(await page.centre('#pad [data-code="ArrowUp"]'), {holdMs: 100});
    const want = readPng(path.join(dir, 's2.png')).rgba;
    for (let i = 0; i < 100 && !(await page.frame()).data.equals(want); ++i) await sleep(50);
    assertSameFrame(await page.frame(), path.join(dir, 's2.png'), 'the menu after the page\'s Up key');
    await page.screenshot(shotFile(dir, 'phone-after-up.png'));
    // A swipe and a pinch's first finger over the picture move nothing.
    await page.touch(await page.centre('#screen'), {move: {dx: -150, dy: -300}});
    assert.deepEqual(await page.eval('[window.scrollX, window.scrollY, visualViewport.scale]'), [0, 0, 1]);
    // In the opening's first scene, a quick tap on the picture is a mouse
    // button: it skips.
    await page.goto(`${base}?program=opening`);
    await page.until('pcmachine.machineMs() > 5000', 30000, 'the opening');
    await page.touch(await page.centre('#start'));
    await sleep(300);
    assert.equal(await page.eval('pcmachine.status()'), null, 'the tap on the overlay only starts');
    const tappedAt = await page.eval('pcmachine.machineMs()');
    await page.touch(await page.centre('#screen'));
    await page.until('pcmachine.status() !== null', 10000, `the opening to end on the tap at ${tappedAt} ms`);
    const ended = (await page.eval('pcmachine.report()')).machine_ms;
    assert.ok(ended - tappedAt < 1000, `ended at ${ended} ms, on the tap at ${tappedAt} ms`);
    await page.screenshot(shotFile(dir, 'phone-end.png'));
  });
});

test('chromium (DevTools): on a phone upright and sideways, in the page and in fullscreen: the picture and its keys fit', async () => {
  const dir = scratch();
  await withPage(dir, async (page, base) => {
    await page.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
    const inside = (r, w, h) => r.left >= 0 && r.top >= 0 && r.right <= w + 0.5 && r.bottom <= h + 0.5;
    const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
    // [width, height, the picture's least height in CSS pixels]
    for (const [width, height, least] of [[390, 844, 280], [844, 390, 300]]) {
      await page.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 3, mobile: true});
      await page.goto(`${base}?program=setup`);
      await page.until('pcmachine.machineMs() > 1500', 30000, 'the set-up menu');
      await page.touch(await page.centre('#start'));
      for (const full of [false, true]) {
        const what = `${width} x ${height}${full ? ', fullscreen' : ''}`;
        if (full) {
          await page.send('Runtime.evaluate', {expression: 'document.getElementById("fullscreen").click()', userGesture: true});
          await page.until('document.fullscreenElement', 5000, `fullscreen at ${what}`);
        }
        await sleep(300);
        await page.screenshot(shotFile(dir, `phone-${width}x${height}${full ? '-fullscreen' : ''}.png`));
        const look = await page.eval(`(() => {
          const box = (e) => { const r = e.getBoundingClientRect(); return {left: r.left, top: r.top, right: r.right, bottom: r.bottom}; };
          const keys = [...document.querySelectorAll('#pad button')].filter((b) => b.offsetParent);
          return {canvas: box(document.getElementById('screen')), keys: keys.map((b) => ({id: b.id || b.dataset.code, ...box(b)})),
                  inFull: document.fullscreenElement ? keys.every((b) => document.fullscreenElement.contains(b)) : null,
                  scroll: [document.documentElement.scrollWidth, window.scrollX, window.scrollY]}; })()`);
        const text = `${what}: ${JSON.stringify(look)}`;
        assert.ok(inside(look.canvas, width, height), `the picture is on the screen: ${text}`);
        assert.ok(look.canvas.bottom - look.canvas.top >= least, `the picture is not a thumbnail: ${text}`);
        assert.deepEqual(look.keys.map((k) => k.id).sort(),
                         ['ArrowDown', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'Enter', 'Escape', ...(full ? ['leave'] : [])].sort(), text);
        for (const k of look.keys) {
          assert.ok(inside(k, width, height) && apart(k, look.canvas), `the key ${k.id} is on the screen, off the picture: ${text}`);
        }
        if (width > height) assert.ok(look.keys.every((k) => k.left >= look.canvas.right), `the keys beside the picture: ${text}`);
        else assert.ok(look.keys.every((k) => k.top >= look.canvas.bottom), `the keys below the picture: ${text}`);
        if (full) assert.equal(look.inFull, true, `the keys are in fullscreen: ${text}`);
        else assert.deepEqual(look.scroll, [width, 0, 0], text);
      }
      // The way out of fullscreen, on the screen.
      await page.touch(await page.centre('#leave'));
      await page.until('!document.fullscreenElement', 5000, `the way out of fullscreen at ${width} x ${height}`);
    }
  });
});

test('on the keyboard alone: start, set-up, opening, the end, another program, pause, mute', async () => {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, 'keys.txt'), kSetupKeys);
  native('setup', ['--headless', '--data', 'data', '--input', 'keys.txt'], dir);
  await withPage(dir, async (page, base) => {
    await page.send('Emulation.setDeviceMetricsOverride', {width: 1400, height: 1100, deviceScaleFactor: 1, mobile: false});
    await page.goto(base);
    await page.until('pcmachine.machineMs() > 1500', 30000, 'the set-up menu');
    const focus = () => page.eval('document.activeElement.id');
    const frameIs = (shot, what) => frameComes(page, path.join(dir, shot), what);
    const tabTo = async (id, shift) => {
      for (let i = 0; i < 12 && (await focus()) !== id; ++i) await page.press('Tab', {shift});
      assert.equal(await focus(), id, `${shift ? 'Shift+' : ''}Tab reaches #${id}`);
    };
    assert.equal(await focus(), 'start', 'the overlay has the keys');
    await page.press('Enter');
    assert.deepEqual(await page.eval('[document.getElementById("start").hidden, document.activeElement.id]'), [true, 'screen']);
    await sleep(500);
    await frameIs('s1.png', 'the menu after the Enter that started (not taken as its choice)');
    // The page's own controls, reached and worked with keys the set-up never sees.
    await tabTo('mute', true);
    assert.deepEqual(await page.eval('(() => { const s = getComputedStyle(document.activeElement); return [s.outlineStyle, s.outlineWidth]; })()'),
                     ['solid', '2px'], 'a focus ring on the control');
    await page.screenshot(shotFile(dir, 'keyboard-mute.png'));
    await page.press('Enter');
    assert.equal(await page.eval('document.getElementById("mute").getAttribute("aria-pressed")'), 'true');
    await page.press('Space');
    assert.equal(await page.eval('document.getElementById("mute").getAttribute("aria-pressed")'), 'false');
    await tabTo('pause', true);
    await page.press('Space');
    assert.equal(await page.eval('pcmachine.paused()'), true, 'Space on Pause');
    await page.press('Pause');
    assert.equal(await page.eval('pcmachine.paused()'), false, 'the Pause key');
    await tabTo('screen', false);
    await sleep(300);
    await frameIs('s1.png', 'the menu after the keys on the controls');
    // The set-up's menus, then PLAY.BAT's opening to its end.
    await page.press('ArrowUp');
    await frameIs('s2.png', 'the menu after Up');
    for (const shot of ['s3.png', 's4.png', 's5.png']) {
      await page.press('Enter');
      await frameIs(shot, `the menu at ${shot}`);
    }
    await page.press('Enter');
    await page.until('pcmachine.program() === "play"', 10000, 'PLAY.BAT');
    assert.equal(await focus(), 'screen', 'the picture keeps the keys for the next program');
    await page.until('pcmachine.status() !== null', 90000, 'the opening to end');
    assert.equal(await page.eval('pcmachine.status()'), 0);
    assert.equal(await focus(), 'run-play', 'the end\'s first choice has the keys');
    await page.screenshot(shotFile(dir, 'keyboard-end.png'));
    // Another program from the end: the set-up, left with Esc.
    await sleep(500);
    await tabTo('run-setup', true);
    await page.press('Enter');
    await page.until('pcmachine.program() === "setup" && pcmachine.machineMs() > 1000', 20000, 'the set-up again');
    assert.equal(await focus(), 'screen');
    await page.press('Escape');
    await page.until('pcmachine.status() === 0', 10000, 'the set-up to end on Esc');
    assert.match(await page.eval('document.getElementById("end-message").textContent'), /^The set-up ended\./);
    assert.equal(await focus(), 'run-play');
  });
});

test('Pause stops machine time and the sound; volume and scaling are kept in the browser', async () => {
  const dir = scratch();
  await withPage(dir, async (page, base) => {
    await page.send('Emulation.setDeviceMetricsOverride', {width: 1400, height: 1100, deviceScaleFactor: 1, mobile: false});
    await page.goto(`${base}?program=opening`);
    await page.until('pcmachine.firstFrameMs()', 20000, 'the first frame');
    // Whole pixels by default: 2x in this viewport, centred.
    assert.equal(await page.eval('pcmachine.scale()'), 2);
    const c = await page.eval('(() => { const r = document.getElementById("screen").getBoundingClientRect(); return [r.left, r.width]; })()');
    assert.deepEqual(c, [(1400 - 1280) / 2, 1280]);
    // Fullscreen on an 800 x 600 screen: 1x, not 1.25x, centred on black.
    await page.send('Emulation.setDeviceMetricsOverride', {width: 800, height: 600, deviceScaleFactor: 1, mobile: false});
    await page.send('Runtime.evaluate', {expression: 'document.getElementById("fullscreen").click()', userGesture: true});
    await page.until('document.fullscreenElement && pcmachine.scale() === 1', 5000, 'fullscreen at 1x');
    const full = await page.eval(`(() => { const r = document.getElementById('screen').getBoundingClientRect();
      return [r.left, r.top, r.width, r.height, getComputedStyle(document.getElementById('stage')).backgroundColor]; })()`);
    assert.deepEqual(full, [80, 60, 640, 480, 'rgb(0, 0, 0)']);
    await page.screenshot(shotFile(dir, 'fullscreen-800x600.png'));
    await page.eval('document.exitFullscreen()');
    await page.send('Emulation.setDeviceMetricsOverride', {width: 1400, height: 1100, deviceScaleFactor: 1, mobile: false});
    await page.until('!document.fullscreenElement && pcmachine.scale() === 2', 5000, 'back at 2x');
    await page.click(700, 500);  // the overlay: the sound starts
    await page.until('pcmachine.soundStarted()', 10000, 'the sound');
    await page.eval('document.getElementById("pause").click()');
    await sleep(300);
    const m0 = await page.eval('pcmachine.machineMs()');
    await sleep(1500);
    const held = await page.eval('({ms: pcmachine.machineMs(), paused: pcmachine.paused(), text: document.getElementById("status").textContent})');
    assert.ok(held.paused && held.ms - m0 < 50, `machine time stood still: ${m0} -> ${JSON.stringify(held)}`);
    assert.match(held.text, /paused/);
    assert.equal(await page.eval('document.getElementById("paused-sign").hidden'), false, 'a sign on the picture');
    await page.screenshot(shotFile(dir, 'paused.png'));
    const played0 = (await page.eval('pcmachine.soundPlayed()')).played;
    await sleep(500);
    assert.equal((await page.eval('pcmachine.soundPlayed()')).played, played0, 'no sound played while paused');
    await page.eval('document.getElementById("pause").click()');
    await sleep(1000);
    const m1 = await page.eval('pcmachine.machineMs()');
    assert.equal(await page.eval('document.getElementById("paused-sign").hidden'), true, 'no sign once going on');
    assert.ok(m1 - held.ms > 700 && m1 - held.ms < 1300, `machine time goes on from where it stood: ${held.ms} -> ${m1}`);
    // The player's choices: fit, a volume, muted; there after a reload.
    await page.eval(`(() => { const s = document.getElementById('scaling'); s.value = 'fit'; s.dispatchEvent(new Event('change'));
      const v = document.getElementById('volume'); v.value = 35; v.dispatchEvent(new Event('input'));
      document.getElementById('mute').click(); })()`);
    assert.ok(Math.abs(await page.eval('pcmachine.scale()') - 2) > 0.05, 'fit is not the whole factor');
    await page.reload();
    await page.until('pcmachine.firstFrameMs()', 20000, 'the first frame after the reload');
    assert.deepEqual(await page.eval(`['scaling', 'volume', 'mute'].map((id) => { const e = document.getElementById(id);
      return id === 'mute' ? e.getAttribute('aria-pressed') : e.value; })`), ['fit', '35', 'true']);
  });
});

test('after a reload the picture has the scaling chosen, at two viewport sizes', async () => {
  const dir = scratch();
  await withPage(dir, async (page, base) => {
    // [viewport, the whole factor that fits it]; fit is between that and the next.
    const cases = [[[1400, 1100], 2], [[1000, 700], 1]];
    await page.goto(`${base}?program=opening`);
    for (const [[width, height], whole] of cases) {
      await page.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 1, mobile: false});
      for (const mode of ['fit', 'integer']) {
        const what = `${mode} at ${width} x ${height}`;
        await page.eval(`(() => { const s = document.getElementById('scaling'); s.value = '${mode}';
          s.dispatchEvent(new Event('change')); })()`);
        await page.reload();
        await page.until('pcmachine.firstFrameMs()', 20000, `the first frame, ${what}`);
        const box = await page.eval(`(() => { const c = document.getElementById('screen'), r = c.getBoundingClientRect();
          return {left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height,
                  frame: [c.width, c.height], room: [document.documentElement.clientWidth, innerHeight],
                  chosen: document.getElementById('scaling').value, scale: pcmachine.scale()}; })()`);
        const text = `${what}: ${JSON.stringify(box)}`;
        const factor = box.width / box.frame[0];
        assert.equal(box.chosen, mode, text);
        assert.ok(Math.abs(factor - box.scale) < 0.01 && Math.abs(box.height / box.frame[1] - factor) < 0.01,
                  `the frame's shape, at the page's scale: ${text}`);
        assert.ok(box.left >= 0 && box.right <= box.room[0] && box.bottom <= box.room[1], `inside the viewport: ${text}`);
        assert.ok(Math.abs((box.left + box.right) / 2 - box.room[0] / 2) <= 1, `centred: ${text}`);
        if (mode === 'integer') {
          assert.equal(factor, whole, text);
        } else {
          assert.ok(factor > whole + 0.05 && factor < whole + 1, text);
          assert.ok(box.room[0] - box.width < 2 || box.room[1] - box.bottom < 10, `as large as fits: ${text}`);
        }
      }
    }
  });
});

test('chromium (DevTools): after one visit the page runs with the network off, and it can be installed', async () => {
  const dir = scratch();
  await withPage(dir, async (page, base, browser) => {
    await page.goto(`${base}?program=setup`);
    await page.until(`navigator.serviceWorker.controller && caches.open('pcmachine-site').then((c) =>
      c.match('demo/cd/TRACK25.FLAC')).then(Boolean)`, 60000, 'the offline copy');
    const {installabilityErrors} = await page.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    await page.send('Network.enable');
    await page.send('Network.emulateNetworkConditions', {offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1});
    // And the server gone too: nothing at all answers.
    browser.server.close();
    for (const program of ['setup', 'opening']) {
      await page.goto(`${base}?program=${program}`);
      await page.until('pcmachine.machineMs() > 3000', 30000, `${program} offline`);
      assert.doesNotMatch(await page.eval('document.getElementById("status").textContent'), /could not|stopped/);
    }
    assert.equal((await page.eval('pcmachine.soundStarted()')), false);
    await page.screenshot(shotFile(dir, 'offline-opening.png'));
  });
});

// ---- in each of the three engines ------------------------------------------------------

// The site and a scratch folder served, one engine's page on them.
async function inEngine(engine, dir, fn) {
  const server = await serve({'/fx/': dir + '/', '/': site + '/'});
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await engines[engine]();
  try {
    await fn(browser.page, base);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// WCAG's relative luminance of an sRGB pixel.
function luminance(px, i) {
  const c = [0, 1, 2].map((k) => px[i + k] / 255).map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

// The contrast of the text of a select box {left, top, right, bottom} in a
// screenshot (its arrow at the right left out): its commonest shade
// against the one farthest from it.
function textContrast(file, box) {
  const png = readPng(file), counts = new Map(), shades = [];
  for (let y = Math.ceil(box.top) + 3; y < Math.floor(box.bottom) - 3; ++y) {
    for (let x = Math.ceil(box.left) + 3; x < Math.floor(box.right) - 30; ++x) {
      const l = luminance(png.rgba, (y * png.width + x) * 4);
      shades.push(l);
      counts.set(l, (counts.get(l) || 0) + 1);
    }
  }
  const ground = [...counts].sort((a, b) => b[1] - a[1])[0][0];
  const text = shades.reduce((far, l) => (Math.abs(l - ground) > Math.abs(far - ground) ? l : far), ground);
  return (Math.max(ground, text) + 0.05) / (Math.min(ground, text) + 0.05);
}

for (const engine of ['chromium', 'firefox', 'webkit']) {
  test(`${engine}: the set-up's frames after a key script as natively, with no page error`, async () => {
    const dir = scratch();
    fs.writeFileSync(path.join(dir, 'keys.txt'), kSetupKeys);
    native('setup', ['--headless', '--data', 'data', '--input', 'keys.txt'], dir);
    await inEngine(engine, dir, async (page, base) => {
      await page.goto(`${base}?program=setup&clock=virtual&input=fx/keys.txt`);
      await page.until('window.pcmachine && pcmachine.status() !== null', 60000, 'the set-up to end');
      assert.equal(await page.eval('pcmachine.status()'), 0);
      for (const n of [1, 2, 3, 4, 5]) assertSameFrame(await page.shot(`s${n}.png`), path.join(dir, `s${n}.png`), `${engine}: menu ${n}`);
      assert.deepEqual(await page.pageErrors(), []);
    });
  });

  test(`${engine}: whole pixels at the start, fit kept over a reload, controls readable`, async () => {
    const dir = scratch();
    await inEngine(engine, dir, async (page, base) => {
      await page.viewport(1400, 1100);
      await page.goto(`${base}?program=opening`);
      await page.until('window.pcmachine && pcmachine.firstFrameMs()', 20000, 'the first frame');
      const box = () => page.eval(`(() => { const r = document.getElementById('screen').getBoundingClientRect(),
        s = document.getElementById('scaling').getBoundingClientRect();
        return {width: r.width, scale: pcmachine.scale(), chosen: document.getElementById('scaling').value,
                select: {left: s.left, top: s.top, right: s.right, bottom: s.bottom}}; })()`);
      const first = await box();
      assert.deepEqual([first.scale, first.width, first.chosen], [2, 1280, 'integer'], JSON.stringify(first));
      const shot = shotFile(dir, `${engine}-controls.png`);
      await page.screenshot(shot);
      const contrast = textContrast(shot, first.select);
      assert.ok(contrast >= 3, `the scaling box's text stands out from its ground: ${contrast.toFixed(2)} to 1`);
      await page.eval(`(() => { const s = document.getElementById('scaling'); s.value = 'fit';
        s.dispatchEvent(new Event('change')); })()`);
      await page.reload();
      await page.until('window.pcmachine && pcmachine.firstFrameMs()', 20000, 'the first frame after the reload');
      const kept = await box();
      assert.equal(kept.chosen, 'fit', JSON.stringify(kept));
      assert.ok(kept.scale > 2.05 && Math.abs(kept.width - 640 * kept.scale) < 1, `fit on the picture: ${JSON.stringify(kept)}`);
    });
  });

  // Not in Firefox: its headless keys over WebDriver BiDi move the focus
  // and type into a text field, but Enter or Space press no focused button
  // on any page (a click does).
  if (engine !== 'firefox') test(`${engine}: keys on the page's controls are the page's, on the picture the set-up's`, async () => {
    const dir = scratch();
    fs.writeFileSync(path.join(dir, 'keys.txt'), kSetupKeys);
    native('setup', ['--headless', '--data', 'data', '--input', 'keys.txt'], dir);
    await inEngine(engine, dir, async (page, base) => {
      await page.viewport(1024, 768);
      await page.goto(`${base}?program=setup`);
      await page.until('window.pcmachine && pcmachine.machineMs() > 1500', 30000, 'the set-up menu');
      const focus = () => page.eval('document.activeElement.id');
      const frameIs = (shot, what) => frameComes(page, path.join(dir, shot), `${engine}: ${what}`);
      assert.equal(await focus(), 'start');
      await page.press('Enter');
      await page.until('document.getElementById("start").hidden', 5000, 'the overlay to go');
      assert.equal(await focus(), 'screen');
      await sleep(500);
      await frameIs('s1.png', 'the menu after the Enter that started');
      for (let i = 0; i < 12 && (await focus()) !== 'mute'; ++i) await page.press('Tab', {shift: true});
      assert.equal(await focus(), 'mute', 'Shift+Tab reaches Mute');
      await page.press('Enter');
      assert.equal(await page.eval('document.getElementById("mute").getAttribute("aria-pressed")'), 'true', 'Enter on Mute');
      for (let i = 0; i < 12 && (await focus()) !== 'screen'; ++i) await page.press('Tab');
      assert.equal(await focus(), 'screen', 'Tab reaches the picture');
      await frameIs('s1.png', 'the menu after the keys on the controls');
      await page.press('ArrowUp');
      await frameIs('s2.png', 'the menu after Up on the picture');
    });
  });

  test(`${engine}: a click starts the sound, or the page says within seconds that there is none`, async () => {
    const dir = scratch();
    await inEngine(engine, dir, async (page, base) => {
      await page.viewport(1024, 768);
      await page.goto(`${base}?program=setup`);
      await page.until('window.pcmachine && pcmachine.machineMs() > 1000', 30000, 'the set-up');
      const at = await page.eval(`(() => { const r = document.getElementById('start').getBoundingClientRect();
        return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()`);
      await page.click(at.x, at.y);
      await page.until('document.getElementById("start").hidden', 5000, 'the overlay to go');
      const said = await page.until('pcmachine.soundStarted() ? "started" : /page: no sound/.exec(pcmachine.console())?.[0]',
                                    8000, 'the sound or its absence');
      assert.ok(said, engine);
    });
  });
}
