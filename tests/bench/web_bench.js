// Measures the web page in headless Chromium: the first frame's time after
// the page's load starts, and the CPU share of the tab's processes (renderer
// and GPU process) while the opening runs in real time with its sound on.
// The aims: a first frame under 1 s, under 10 % of a core.
//
//   node tests/bench/web_bench.js [SITE]      (default build-web/site)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const {Browser, serve} = require('../web/browser.js');

const site = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web/site'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const kTicks = 100;  // clock ticks a second in /proc/PID/stat

async function measure() {
  const server = await serve({'/': site + '/'});
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/?program=opening`);
    const firstFrame = await page.until('pcmachine.firstFrameMs()', 10000, 'the first frame');
    await page.click(5, 5);  // the sound starts on a click
    await page.until('pcmachine.soundStarted() && pcmachine.machineMs() > 3000', 20000, 'the opening with sound');
    const tabTicks = () => browser.processes().filter((p) => p.type === 'renderer' || p.type === 'gpu-process')
      .reduce((s, p) => s + p.cpuTicks, 0);
    const t0 = Date.now(), c0 = tabTicks(), m0 = await page.eval('pcmachine.machineMs()');
    await sleep(20000);
    const wall = (Date.now() - t0) / 1000, cpu = (tabTicks() - c0) / kTicks;
    const m1 = await page.eval('pcmachine.machineMs()');
    return {firstFrame, share: cpu / wall, pace: (m1 - m0) / 1000 / wall};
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
                `over 20 s of the opening (machine seconds per second: ${r.pace.toFixed(3)})`);
  const median = (k) => runs.map((r) => r[k]).sort((a, b) => a - b)[runs.length >> 1];
  console.log(`median: first frame ${median('firstFrame').toFixed(0)} ms (aim < 1000); ` +
              `tab CPU ${(median('share') * 100).toFixed(1)} % (aim < 10 %)`);
})().catch((err) => {
  console.error(err.message);
  process.exit(1);
});
