// Measures the web page in headless Chromium: the first frame's time after
// the page's load starts, and the CPU share of the tab's processes (renderer
// and GPU process) while the opening runs in real time with its sound on.
// The aims: a first frame under 1 s, under 10 % of a core. Beside it, the
// same measure of a bare page that asks the browser for as many frames and
// a silent sound worklet: the part of the share that is the browser's own.
//
//   node tests/bench/web_bench.js [SITE]      (default build-web/site)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {Browser, serve} = require('../web/browser.js');

const site = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web/site'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kTicks = 100;  // clock ticks a second in /proc/PID/stat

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

// The tab's CPU share and its threads' over `seconds` from now.
async function tabShare(browser, seconds) {
  const tabTicks = () => browser.processes().filter((p) => p.type === 'renderer' || p.type === 'gpu-process')
    .reduce((s, p) => s + p.cpuTicks, 0);
  const t0 = Date.now(), c0 = tabTicks(), th0 = threadTicks(browser);
  await sleep(seconds * 1000);
  const wall = (Date.now() - t0) / 1000, cpu = (tabTicks() - c0) / kTicks, th1 = threadTicks(browser);
  const threads = [...th1].map(([k, v]) => [k, (v - (th0.get(k) || 0)) / kTicks / wall]).filter(([, v]) => v >= 0.002)
    .sort((a, b) => b[1] - a[1]);
  return {share: cpu / wall, threads, wall};
}

async function measure() {
  const server = await serve({'/': site + '/'});
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/?program=opening`);
    const firstFrame = await page.until('pcmachine.firstFrameMs()', 10000, 'the first frame');
    await page.click(5, 5);  // the sound starts on a click
    await page.until('pcmachine.soundStarted() && pcmachine.machineMs() > 3000', 20000, 'the opening with sound');
    // Frames drawn on the canvas, counted where the module hands them over.
    await page.eval(`window.benchFrames = 0; {
      const present = state.mod.pcPresent;
      state.mod.pcPresent = (...a) => { ++window.benchFrames; present(...a); };
    } 0`);
    const m0 = await page.eval('pcmachine.machineMs()');
    const {share, threads, wall} = await tabShare(browser, 20);
    const m1 = await page.eval('pcmachine.machineMs()');
    const fps = (await page.eval('window.benchFrames')) / wall;
    return {firstFrame, share, pace: (m1 - m0) / 1000 / wall, threads, fps};
  } finally {
    await browser.close();
    server.close();
  }
}

// The same measure of a bare page that puts as many full frames a second on
// a canvas and plays silence through a sound worklet: what the browser
// itself costs for what the page asks of it.
async function floor(fps) {
  const server = await serve({'/': path.join(__dirname, 'web_floor') + '/'});
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/?fps=${fps.toFixed(2)}`);
    await page.click(5, 5);
    await page.until('window.soundStarted', 10000, 'the silent sound');
    await sleep(1000);
    return await tabShare(browser, 20);
  } finally {
    await browser.close();
    server.close();
  }
}

(async () => {
  if (!fs.existsSync(path.join(site, 'index.html'))) throw new Error(`no site in ${site}: run scripts/build-web.sh`);
  const runs = [];
  for (let i = 0; i < (Number(process.env.RUNS) || 3); ++i) runs.push(await measure());
  for (const r of runs)
    console.log(`first frame ${r.firstFrame.toFixed(0)} ms; tab CPU ${(r.share * 100).toFixed(1)} % of a core ` +
                `over 20 s of the opening, ${r.fps.toFixed(1)} frames a second ` +
                `(machine seconds per second: ${r.pace.toFixed(3)})`);
  console.log('threads of the last run (% of a core): ' +
              runs[runs.length - 1].threads.map(([k, v]) => `${k} ${(v * 100).toFixed(1)}`).join(', '));
  const median = (k) => runs.map((r) => r[k]).sort((a, b) => a - b)[runs.length >> 1];
  console.log(`median: first frame ${median('firstFrame').toFixed(0)} ms (aim < 1000); ` +
              `tab CPU ${(median('share') * 100).toFixed(1)} % (aim < 10 %)`);
  const bare = await floor(median('fps'));
  console.log(`the browser alone, a bare page with ${median('fps').toFixed(1)} full frames a second and a silent ` +
              `sound worklet: ${(bare.share * 100).toFixed(1)} % (` +
              bare.threads.slice(0, 4).map(([k, v]) => `${k} ${(v * 100).toFixed(1)}`).join(', ') + ')');
})().catch((err) => {
  console.error(err.message);
  process.exit(1);
});
