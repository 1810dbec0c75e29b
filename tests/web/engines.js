// SPDX-License-Identifier: GPL-2.0-or-later
// The three browser engines the page is tested in, behind one small page
// interface: goto, reload, eval (a JSON value; promises are awaited), until,
// viewport, screenshot, click, press and the page's uncaught errors.
// Chromium over the DevTools protocol (browser.js), Firefox ESR over
// WebDriver BiDi, WebKitGTK through webkit_driver.py under the X display
// the tests run on.
'use strict';
const {spawn, execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

const {Browser, until} = require('./browser.js');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What every engine's page does the same way on top of goto and eval.
class EnginePage {
  until(expression, timeoutMs = 60000, what = expression) { return until(this, expression, timeoutMs, what); }

  // An image of the page's, as {width, height, data: Buffer (RGBA)}.
  async image(expression) {
    const s = await this.eval(`(() => { const s = ${expression}; if (!s) return null;
      let b = ''; for (let i = 0; i < s.data.length; i += 32768) b += String.fromCharCode.apply(null, s.data.subarray(i, i + 32768));
      return {width: s.width, height: s.height, data: btoa(b)}; })()`);
    return s && {width: s.width, height: s.height, data: Buffer.from(s.data, 'base64')};
  }
  // The shot an input script took.
  shot(name) { return this.image(`pcmachine.shot(${JSON.stringify(name)})`); }
  // The display now.
  frame() { return this.image('pcmachine.frameRGBA()'); }
}

// ---- Chromium ---------------------------------------------------------------------------

class ChromiumPage extends EnginePage {
  constructor(page) {
    super();
    this.engine = 'chromium';
    this.page = page;
  }
  goto(url) { return this.page.goto(url); }
  reload() { return this.page.reload(); }
  eval(expression) { return this.page.eval(expression); }
  async pageErrors() { return this.page.errors; }
  viewport(width, height) {
    return this.page.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 1, mobile: false});
  }
  screenshot(file) { return this.page.screenshot(file); }
  click(x, y) { return this.page.click(x, y); }
  press(code, opts) { return this.page.press(code, opts); }
}

async function chromium() {
  const browser = await Browser.launch();
  return {page: new ChromiumPage(await browser.newPage()), close: () => browser.close()};
}

// ---- Firefox ESR, WebDriver BiDi -------------------------------------------------------

const kFirefox = process.env.FIREFOX || '/usr/bin/firefox-esr';
// WebDriver's key values.
const kBidiKeys = {Enter: '\uE006', Tab: '\uE004', Escape: '\uE00C', Pause: '\uE00B', Space: ' ',
                   ArrowUp: '\uE013', ArrowDown: '\uE015'};

class FirefoxPage extends EnginePage {
  constructor(send, context, errors) {
    super();
    this.engine = 'firefox';
    this.send = send;
    this.context = context;
    this.errors = errors;
  }
  goto(url) { return this.send('browsingContext.navigate', {context: this.context, url, wait: 'complete'}); }
  reload() { return this.send('browsingContext.reload', {context: this.context, wait: 'complete'}); }
  async eval(expression) {
    const r = await this.send('script.evaluate', {
      expression: `(async () => JSON.stringify(await (${expression})))()`,
      target: {context: this.context}, awaitPromise: true, userActivation: true});
    if (r.type === 'exception') throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.type === 'string' ? JSON.parse(r.result.value) : undefined;
  }
  async pageErrors() { return this.errors; }
  viewport(width, height) {
    return this.send('browsingContext.setViewport', {context: this.context, viewport: {width, height}, devicePixelRatio: 1});
  }
  async screenshot(file) {
    const {data} = await this.send('browsingContext.captureScreenshot', {context: this.context});
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }
  click(x, y) {
    return this.send('input.performActions', {context: this.context, actions: [{type: 'pointer', id: 'mouse',
      parameters: {pointerType: 'mouse'}, actions: [{type: 'pointerMove', x: Math.round(x), y: Math.round(y)},
                                                    {type: 'pointerDown', button: 0}, {type: 'pointerUp', button: 0}]}]});
  }
  press(code, {shift = false} = {}) {
    const k = kBidiKeys[code], keys = [];
    if (shift) keys.push({type: 'keyDown', value: '\uE008'});
    // Held a moment: let go at once, the key types nothing.
    keys.push({type: 'keyDown', value: k}, {type: 'pause', duration: 30}, {type: 'keyUp', value: k});
    if (shift) keys.push({type: 'keyUp', value: '\uE008'});
    return this.send('input.performActions', {context: this.context, actions: [{type: 'key', id: 'keyboard', actions: keys}]});
  }
}

async function firefox() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pcmachine-firefox-'));
  // No first-run pages, updates or reports: nothing but the page on the network.
  fs.writeFileSync(path.join(dir, 'user.js'), [
    ['browser.shell.checkDefaultBrowser', false], ['browser.startup.homepage_override.mstone', '"ignore"'],
    ['datareporting.policy.dataSubmissionEnabled', false], ['toolkit.telemetry.reportingpolicy.firstRun', false],
    ['app.update.disabledForTesting', true], ['browser.aboutwelcome.enabled', false],
  ].map(([k, v]) => `user_pref("${k}", ${v});\n`).join(''));
  const proc = spawn(kFirefox, ['--headless', '--no-remote', '--profile', dir, '--remote-debugging-port', '0', 'about:blank'],
                     {stdio: ['ignore', 'ignore', 'pipe'], env: {...process.env, MOZ_CRASHREPORTER_DISABLE: '1'}});
  let stderr = '';
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('firefox did not start: ' + stderr)), 60000);
    proc.stderr.on('data', (d) => {
      stderr = (stderr + d).slice(-20000);
      const m = /WebDriver BiDi listening on (ws:\/\/\S+)/.exec(stderr);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    proc.on('exit', () => reject(new Error('firefox ended: ' + stderr)));
  });
  const ws = new WebSocket(url + '/session');
  await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = () => reject(new Error('no BiDi socket at ' + url)); });
  const pending = new Map(), errors = [];
  let nextId = 1;
  ws.onmessage = (e) => {
    const msg = JSON.parse(e.data);
    if (msg.id && pending.has(msg.id)) {
      const {resolve, reject, method} = pending.get(msg.id);
      pending.delete(msg.id);
      if (msg.type === 'error') reject(new Error(`${method}: ${msg.error}: ${msg.message}`));
      else resolve(msg.result);
    } else if (msg.method === 'log.entryAdded' && msg.params.type === 'javascript') {
      errors.push(msg.params.text);
    }
  };
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, {resolve, reject, method});
    ws.send(JSON.stringify({id, method, params}));
  });
  await send('session.new', {capabilities: {}});
  await send('session.subscribe', {events: ['log.entryAdded']});
  const {contexts} = await send('browsingContext.getTree', {});
  const exited = new Promise((r) => proc.on('exit', r));
  return {
    page: new FirefoxPage(send, contexts[0].context, errors),
    async close() {
      await Promise.race([send('browser.close').catch(() => {}), sleep(3000)]);
      ws.close();
      if (proc.exitCode === null) proc.kill('SIGKILL');
      await exited;
      fs.rmSync(dir, {recursive: true, force: true, maxRetries: 10});
    },
  };
}

// ---- WebKitGTK, through webkit_driver.py ------------------------------------------------

// Debian's Python, whose python3-gi holds the engine's bindings.
const kPython = process.env.PYTHON3 || '/usr/bin/python3';
const kXKeys = {Enter: 'Return', Tab: 'Tab', Escape: 'Escape', Pause: 'Pause', Space: 'space', ArrowUp: 'Up', ArrowDown: 'Down'};

class WebKitPage extends EnginePage {
  constructor(send, xid) {
    super();
    this.engine = 'webkit';
    this.send = send;
    this.xid = xid;
  }
  goto(url) { return this.send({cmd: 'goto', url}); }
  reload() { return this.send({cmd: 'reload'}); }
  async eval(expression) {
    const v = await this.send({cmd: 'eval', expression});
    return v === null || v === undefined ? undefined : JSON.parse(v);
  }
  pageErrors() { return this.eval('window.__pageErrors || []'); }
  async viewport(width, height) {
    await this.send({cmd: 'size', width, height});
    await this.until(`innerWidth === ${width} && innerHeight === ${height}`, 10000, `a ${width} x ${height} view`);
  }
  screenshot(file) { return this.send({cmd: 'screenshot', file}); }
  // Real input through the X server, as a person's.
  xdotool(...args) { execFileSync('xdotool', args); }
  async click(x, y) {
    this.xdotool('mousemove', '--window', String(this.xid), String(Math.round(x)), String(Math.round(y)), 'click', '1');
  }
  async press(code, {shift = false} = {}) {
    this.xdotool('windowfocus', '--sync', String(this.xid));
    this.xdotool('key', (shift ? 'shift+' : '') + kXKeys[code]);
  }
}

async function webkit() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pcmachine-webkit-'));
  const proc = spawn(kPython, [path.join(__dirname, 'webkit_driver.py'), dir], {
    stdio: ['pipe', 'pipe', 'pipe'],
    // Root in a container has no user namespaces for the engine's sandbox.
    env: {...process.env, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1'},
  });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr = (stderr + d).slice(-20000); });
  const pending = new Map();
  let nextId = 1, ready;
  const started = new Promise((r) => { ready = r; });
  readline.createInterface({input: proc.stdout}).on('line', (line) => {
    const msg = JSON.parse(line);
    if (msg.ready) return ready();
    const p = pending.get(msg.id);
    pending.delete(msg.id);
    if (msg.error !== undefined) p.reject(new Error(`${p.cmd}: ${msg.error}`));
    else p.resolve(msg.result);
  });
  const exited = new Promise((r) => proc.on('exit', r));
  await Promise.race([started, exited.then(() => { throw new Error('the WebKit driver ended: ' + stderr); })]);
  const send = (msg) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, {resolve, reject, cmd: msg.cmd});
    proc.stdin.write(JSON.stringify({id, ...msg}) + '\n');
  });
  return {
    page: new WebKitPage(send, await send({cmd: 'xid'})),
    async close() {
      proc.stdin.end();
      await Promise.race([exited, sleep(3000)]);
      if (proc.exitCode === null) proc.kill('SIGKILL');
      fs.rmSync(dir, {recursive: true, force: true, maxRetries: 10});
    },
  };
}

module.exports = {engines: {chromium, firefox, webkit}};
