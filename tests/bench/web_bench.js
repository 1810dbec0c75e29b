// SPDX-License-Identifier: GPL-2.0-or-later
// Measures the web page in headless Chromium on the player's path: the
// first frame's time after the page's load starts, then the CPU share of the
// tab's processes (renderer and GPU process) in the set-up's menu and in
// PLAY.BAT, whose opening plays its CD music (device code 4, as the page
// sets for the demo), with the sound on. The aims: a first frame under 1 s,
// under 10 % of a core, at most 1.5 points over the floor.
//
// Beside it, the floor: a bare page that replays the frames the page drew
// (the band of rows of each present() call, at its time, recorded during
// the measure) on the same canvas, and plays silence through a sound
// worklet. The difference is what the page's own work costs.
//
// A first visit also downloads the offline copy in the background during the
// set-up; NO_OFFLINE=1 measures the page without its service worker.
//
//   node tests/bench/web_bench.js [SITE]      (default build/web/site; RUNS=3)
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {Browser, serve} = require('../web/browser.js');

const site = path.resolve(process.argv[2] || path.join(__dirname, '../../build/web/site'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kTicks = 100;  // clock ticks a second in /proc/PID/stat
const kSetupSeconds = 8, kPlaySeconds = 20;
// The set-up's Sound Blaster menus, after a while in the first one.
const kKeys = '12s key Up\n12.5s key Enter\n13s key Enter\n13.5s key Enter\n14s key Enter\n';

// CPU ticks of each thread of the tab's processes, by "process type/thread name".
function threadTicks(browser) {
  const out = new Map();
  for (const p of browser.processes().filter((q) => q.type === 'renderer' || q.type === 'gpu-process')) {
    let tids = [];
    try { tids = fs.readdirSync(`/proc/${p.pid}/task`); } catch { continue; }
    for (const tid of tids) {
      try {
        const stat = fs.readFileSync(`/proc/${p.pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const key = `${p.type}/${name}`;
        out.set(key, (out.get(key) || 0) + Number(fields[11]) + Number(fields[12]));
      } catch {}
    }
  }
  return out;
}

// The renderer's main thread: seconds running script (the machine in
// WebAssembly, the page's scripts) and running tasks of any kind, so far.
async function mainThread(page) {
  const {metrics} = await page.send('Performance.getMetrics');
  const get = (name) => metrics.find((m) => m.name === name).value;
  return {script: get('ScriptDuration'), task: get('TaskDuration')};
}

// The tab's CPU share and its threads' over `seconds` from now; with
// `page`, the shares of its main thread spent in script and in tasks.
async function tabShare(browser, seconds, page = null) {
  const tabTicks = () => browser.processes().filter((p) => p.type === 'renderer' || p.type === 'gpu-process')
    .reduce((s, p) => s + p.cpuTicks, 0);
  const m0 = page && await mainThread(page);
  const t0 = Date.now(), c0 = tabTicks(), th0 = threadTicks(browser);
  await sleep(seconds * 1000);
  const wall = (Date.now() - t0) / 1000, cpu = (tabTicks() - c0) / kTicks, th1 = threadTicks(browser);
  const m1 = page && await mainThread(page);
  const threads = [...th1].map(([k, v]) => [k, (v - (th0.get(k) || 0)) / kTicks / wall]).filter(([, v]) => v >= 0.002)
    .sort((a, b) => b[1] - a[1]);
  const main = page ? {script: (m1.script - m0.script) / wall, task: (m1.task - m0.task) / wall} : null;
  return {share: cpu / wall, threads, wall, main};
}

// In the page: counts what the module hands over (frames, sound blocks)
// and keeps the frame trace [ms from the start, width, height, first row,
// rows], from the start of each measure.
const kRecord = `(() => {
  if (!window.bench) {
    const mod = state.mod, present = mod.pcPresent, send = mod.pcAudioSend;
    mod.pcPresent = (band, w, h, first, rows) => {
      bench.trace.push([performance.now() - bench.t0, w, h, first, rows]);
      present(band, w, h, first, rows);
    };
    mod.pcAudioSend = (first, samples) => { ++bench.blocks; send(first, samples); };
    // The machine's sleeps end in a timer: each is a wake-up of the tab.
    const setTimeout0 = window.setTimeout;
    window.setTimeout = (...a) => { ++bench.timers; return setTimeout0(...a); };
  }
  window.bench = {trace: [], blocks: 0, timers: 0, t0: performance.now()};
  return 0;
})()`;

async function measure() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pcmachine-bench-'));
  fs.writeFileSync(path.join(dir, 'keys.txt'), kKeys);
  const server = await serve({'/bench/': dir + '/', '/': site + '/'});
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    if (process.env.NO_OFFLINE === '1') {
      await page.send('Page.addScriptToEvaluateOnNewDocument', {
        source: 'navigator.serviceWorker.register = () => Promise.reject(new Error("left out"));'});
    }
    await page.goto(`http://127.0.0.1:${server.address().port}/?input=bench/keys.txt`);
    const firstFrame = await page.until('pcmachine.firstFrameMs()', 10000, 'the first frame');
    const start = await page.centre('#start');
    await page.click(start.x, start.y);  // the overlay: the sound starts
    await page.until('pcmachine.soundStarted() && pcmachine.machineMs() > 1500', 20000, 'the set-up with sound');
    await page.eval(kRecord);
    await page.send('Performance.enable');
    const setup = await tabShare(browser, kSetupSeconds, page);
    const setupFrames = await page.eval('bench.trace.length');
    await page.until('pcmachine.program() === "play" && pcmachine.machineMs() > 3000', 30000, 'PLAY.BAT');
    assert(await page.eval('pcmachine.readFile("GAME.INI")[0] === 4'), 'device code 4 in GAME.INI');
    await page.eval(kRecord);
    const m0 = await page.eval('pcmachine.machineMs()');
    const play = await tabShare(browser, kPlaySeconds, page);
    const m1 = await page.eval('pcmachine.machineMs()');
    const {trace, blocks, timers, css} = await page.eval(`({trace: bench.trace, blocks: bench.blocks, timers: bench.timers,
      css: [document.getElementById('screen').style.width, document.getElementById('screen').style.height]})`);
    const played = await page.eval('pcmachine.soundPlayed().then((s) => s.loudFrames)');
    assert(played > 0, 'the music played');
    return {firstFrame, setup, setupFps: setupFrames / setup.wall, play, trace, css, pace: (m1 - m0) / 1000 / play.wall,
            fps: trace.length / play.wall, blocks: blocks / play.wall, wakeups: timers / play.wall};
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

function assert(ok, what) {
  if (!ok) throw new Error('bench: not as expected: ' + what);
}

// The bare page replaying `trace` for `seconds`, with a silent worklet.
async function floor(trace, css, seconds) {
  const server = await serve({'/': path.join(__dirname, 'web_floor') + '/'});
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.click(5, 5);
    await page.until('window.soundStarted', 10000, 'the silent sound');
    await page.eval(`replay(${JSON.stringify(trace)}, ${JSON.stringify(css)}, ${seconds * 1000})`);
    await page.send('Performance.enable');
    const r = await tabShare(browser, seconds, page);
    r.fps = (await page.eval('window.replayed')) / r.wall;
    return r;
  } finally {
    await browser.close();
    server.close();
  }
}

const pct = (v) => (v * 100).toFixed(1);
const threadList = (threads, n = 5) => threads.slice(0, n).map(([k, v]) => `${k} ${pct(v)}`).join(', ');
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

(async () => {
  if (!fs.existsSync(path.join(site, 'index.html'))) throw new Error(`no site in ${site}: run scripts/build-web.sh`);
  const runs = [];
  for (let i = 0; i < (Number(process.env.RUNS) || 3); ++i) {
    const r = await measure();
    r.floor = await floor(r.trace, r.css, kPlaySeconds);
    runs.push(r);
    console.log(`run ${i + 1}: first frame ${r.firstFrame.toFixed(0)} ms; set-up menu ${pct(r.setup.share)} % ` +
                `(${r.setupFps.toFixed(1)} frames/s; main thread: script ${pct(r.setup.main.script)} %, tasks ${pct(r.setup.main.task)} %); PLAY.BAT with CD music ${pct(r.play.share)} % ` +
                `(${r.fps.toFixed(1)} frames/s, ${r.wakeups.toFixed(1)} wake-ups/s, ${r.blocks.toFixed(1)} sound blocks/s, ` +
                `machine s/s ${r.pace.toFixed(3)}; main thread: script ${pct(r.play.main.script)} %, tasks ${pct(r.play.main.task)} %); ` +
                `floor replaying its ${r.trace.length} frames ${pct(r.floor.share)} % (${r.floor.fps.toFixed(1)} frames/s; ` +
                `main thread: script ${pct(r.floor.main.script)} %, tasks ${pct(r.floor.main.task)} %); ` +
                `difference ${pct(r.play.share - r.floor.share)} points`);
  }
  const last = runs[runs.length - 1];
  console.log(`threads of the last run, set-up (% of a core): ${threadList(last.setup.threads)}`);
  console.log(`threads of the last run, PLAY.BAT (% of a core): ${threadList(last.play.threads)}`);
  console.log(`threads of the last run, floor (% of a core): ${threadList(last.floor.threads)}`);
  console.log(`median: first frame ${median(runs.map((r) => r.firstFrame)).toFixed(0)} ms (aim < 1000); ` +
              `set-up ${pct(median(runs.map((r) => r.setup.share)))} %; ` +
              `PLAY.BAT ${pct(median(runs.map((r) => r.play.share)))} % (aim < 10 %); ` +
              `floor ${pct(median(runs.map((r) => r.floor.share)))} %; ` +
              `difference ${pct(median(runs.map((r) => r.play.share - r.floor.share)))} points (aim at most 1.5)`);
})().catch((err) => {
  console.error(err.message);
  process.exit(1);
});
