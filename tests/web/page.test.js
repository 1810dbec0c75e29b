// The web page in real headless Chromium, against the native programs run
// headless on the same data: the frames, the files written and the sound
// are the native ones; what the programs write survives a reload; a broken
// folder gives the native message on the page; the page stays small.
//
// PCMACHINE_SITE: the built site (build-web/site); PCMACHINE_BIN: the native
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
const {readPng, readWav} = require('./media.js');

const root = path.resolve(__dirname, '../..');
const site = path.resolve(process.env.PCMACHINE_SITE || path.join(root, 'build-web/site'));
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
  try {
    const page = await browser.newPage();
    await fn(page, base, browser);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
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

test('GAME.INI and PLAY.BAT that the set-up wrote are there after a reload', async () => {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, 'keys.txt'), kSetupKeys);
  const original = fs.readFileSync(path.join(dir, 'data', 'GAME.INI'));
  await withPage(dir, async (page, base, browser) => {
    await page.goto(`${base}?program=setup&clock=virtual&input=fx/keys.txt`);
    await page.until('pcmachine.status() === 0', 60000, 'the set-up to end');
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
    // Again, now waiting in its first menu: the folder as the last visit left it.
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
    assert.equal(await page.eval('getComputedStyle(document.getElementById("sound")).display !== "none"'), true,
                 '"click for sound" shows');
    await page.click(10, 10);
    await page.until('pcmachine.soundStarted()', 10000, 'the sound to start after a click');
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

test('a folder with a missing file: the native message, on the page', async () => {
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
    const shown = await page.eval('document.getElementById("console").textContent');
    assert.ok(shown.includes(message), `the page shows: ${shown}`);
    assert.ok(!(await page.readFile('INSTALL.R16')), 'drive C: is the folder picked');
  });
});

test('the module and its scripts weigh under 3 MB compressed', () => {
  let total = 0;
  for (const f of fs.readdirSync(site)) {
    if (!fs.statSync(path.join(site, f)).isFile() || f === 'demo.json') continue;
    total += zlib.gzipSync(fs.readFileSync(path.join(site, f)), {level: 9}).length;
  }
  assert.ok(total < 3 * 1024 * 1024, `${total} bytes`);
});
