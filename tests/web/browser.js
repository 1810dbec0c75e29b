// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the installed Chromium, headless, over the DevTools protocol on a
// pipe (no sockets, no downloads), and serves the built site and the tests'
// own files on 127.0.0.1.
'use strict';
const {spawn} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const kChromium = process.env.CHROMIUM || '/usr/bin/chromium';

const {siteHandler} = require('../../web/serve.js');

// Serves `roots` ({urlPrefix: folder}) on a free port of 127.0.0.1, as
// web/serve.js does (precompressed copies with their encoding).
function serve(roots) {
  const notFound = (req, res) => {
    res.writeHead(404);
    res.end('not found');
  };
  const handlers = Object.entries(roots).map(([prefix, dir]) => [prefix, siteHandler(dir, null)]);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    for (const [prefix, handler] of handlers) {
      if (!url.pathname.startsWith(prefix)) continue;
      url.pathname = '/' + url.pathname.slice(prefix.length);
      req.url = url.pathname + url.search;
      return handler(req, res);
    }
    notFound(req, res);
  });
  // close() ends the kept-alive connections too.
  const close = server.close.bind(server);
  server.close = () => { close(); server.closeAllConnections(); };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

class Browser {
  // A fresh profile each time, unless `profile` names one to use again.
  static async launch({profile} = {}) {
    const dir = profile || fs.mkdtempSync(path.join(os.tmpdir(), 'pcmachine-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-features=Translate,MediaRouter', '--mute-audio',
      `--user-data-dir=${dir}`, '--remote-debugging-pipe', 'about:blank',
    ];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const proc = spawn(kChromium, args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    const b = new Browser(proc, dir, !profile);
    await b.ready();
    return b;
  }

  constructor(proc, dir, ownDir) {
    this.proc = proc;
    this.dir = dir;
    this.ownDir = ownDir;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    proc.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-20000); });
    let buf = Buffer.alloc(0);
    proc.stdio[4].on('data', (chunk) => {
      buf = Buffer.concat([buf, chunk]);
      for (let end; (end = buf.indexOf(0)) >= 0; buf = buf.subarray(end + 1)) this.receive(JSON.parse(buf.subarray(0, end)));
    });
    this.exited = new Promise((resolve) => proc.on('exit', resolve));
  }

  receive(msg) {
    if (msg.id && this.pending.has(msg.id)) {
      const {resolve, reject, method} = this.pending.get(msg.id);
      this.pending.delete(msg.id);
      if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
      else resolve(msg.result);
      return;
    }
    for (const l of this.listeners) l(msg);
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    const msg = {id, method, params};
    if (sessionId) msg.sessionId = sessionId;
    this.proc.stdio[3].write(JSON.stringify(msg) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject, method}));
  }

  async ready() {
    const start = Date.now();
    for (;;) {
      try {
        return await Promise.race([this.send('Browser.getVersion'),
          new Promise((_, rej) => setTimeout(() => rej(new Error('no answer')), 5000))]);
      } catch (err) {
        if (Date.now() - start > 30000) throw new Error('chromium did not start: ' + this.stderr);
      }
    }
  }

  // A new tab; resolves to a Page.
  async newPage() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    return page;
  }

  // The browser's processes: [{pid, type, cpuTicks}] from /proc.
  processes() {
    const out = [];
    const children = (pid) => {
      try {
        return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
      } catch { return []; }
    };
    const walk = (pid) => {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
        const type = (/--type=([a-z-]+)/.exec(cmd) || [, 'browser'])[1];
        out.push({pid, type, cpuTicks: Number(fields[11]) + Number(fields[12])});
      } catch { return; }
      for (const c of children(pid)) walk(c);
    };
    walk(this.proc.pid);
    return out;
  }

  async close() {
    const pids = this.processes().map((p) => p.pid);
    try { await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]); } catch {}
    if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
    await this.exited;
    // Its helper processes may still be writing into the profile.
    for (let i = 0; i < 100 && pids.some((pid) => fs.existsSync(`/proc/${pid}`)); ++i) await new Promise((r) => setTimeout(r, 50));
    for (const pid of pids) try { process.kill(pid, 'SIGKILL'); } catch {}
    for (const s of [3, 4]) this.proc.stdio[s].destroy();
    if (this.ownDir) fs.rmSync(this.dir, {recursive: true, force: true, maxRetries: 10});
  }
}

// In the page: bytes as base64, in pieces small enough for fromCharCode.
const kBase64 = `(d) => { let s = ''; for (let i = 0; i < d.length; i += 32768)
  s += String.fromCharCode.apply(null, d.subarray(i, i + 32768)); return btoa(s); }`;

// The keys tests press: their DOM key, Windows key code and text.
const kKeys = {
  Enter: {key: 'Enter', vk: 13, text: '\r'}, Space: {key: ' ', vk: 32, text: ' '}, Tab: {key: 'Tab', vk: 9},
  Escape: {key: 'Escape', vk: 27}, Pause: {key: 'Pause', vk: 19},
  ArrowUp: {key: 'ArrowUp', vk: 38}, ArrowDown: {key: 'ArrowDown', vk: 40}, F9: {key: 'F9', vk: 120},
};

// Waits until `expression` is truthy in `page` (one with eval and
// pageErrors, of any engine); its value. When it times out, the error
// says what the page said meanwhile.
async function until(page, expression, timeoutMs, what) {
  const start = Date.now();
  for (;;) {
    const v = await page.eval(expression);
    if (v) return v;
    if (Date.now() - start > timeoutMs) {
      const text = await page.eval('window.pcmachine ? pcmachine.console() : ""').catch(() => '');
      throw new Error(`${page.engine || 'chromium'}: timed out waiting for ${what}; page errors: ` +
                      `${(await page.pageErrors()).join('; ')}; page console:\n${text}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.errors = [];
    browser.listeners.push((msg) => {
      if (msg.sessionId !== sessionId) return;
      if (msg.method === 'Runtime.exceptionThrown') this.errors.push(msg.params.exceptionDetails.exception?.description || msg.params.exceptionDetails.text);
    });
  }

  send(method, params) { return this.browser.send(method, params, this.sessionId); }

  waitEvent(method) {
    return new Promise((resolve) => {
      const l = (msg) => {
        if (msg.sessionId !== this.sessionId || msg.method !== method) return;
        this.browser.listeners.splice(this.browser.listeners.indexOf(l), 1);
        resolve(msg.params);
      };
      this.browser.listeners.push(l);
    });
  }

  async goto(url) {
    const loaded = this.waitEvent('Page.loadEventFired');
    await this.send('Page.navigate', {url});
    await loaded;
  }

  async reload() {
    const loaded = this.waitEvent('Page.loadEventFired');
    await this.send('Page.reload', {ignoreCache: true});
    await loaded;
  }

  // The value of an expression in the page (promises are awaited).
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
    return r.result.value;
  }

  until(expression, timeoutMs = 60000, what = expression) { return until(this, expression, timeoutMs, what); }
  async pageErrors() { return this.errors; }

  // A shot the page took for an input script, as {width, height, data: Buffer (RGBA)}.
  async shot(name) {
    const s = await this.eval(`(() => { const s = pcmachine.shot(${JSON.stringify(name)});
      return s && {width: s.width, height: s.height, data: (${kBase64})(s.data)}; })()`);
    return s && {width: s.width, height: s.height, data: Buffer.from(s.data, 'base64')};
  }

  // The display now (pcmachine.frameRGBA()), as {width, height, data: Buffer (RGBA)}.
  async frame() {
    const f = await this.eval(`(() => { const f = pcmachine.frameRGBA();
      return f && {width: f.width, height: f.height, data: (${kBase64})(f.data)}; })()`);
    return f && {width: f.width, height: f.height, data: Buffer.from(f.data, 'base64')};
  }

  // A file of drive C: in the page; null if there is none.
  async readFile(name) {
    const b64 = await this.eval(`(() => { const d = pcmachine.readFile(${JSON.stringify(name)});
      return d && (${kBase64})(d); })()`);
    return b64 === null ? null : Buffer.from(b64, 'base64');
  }

  // A PNG of the viewport into `file`.
  async screenshot(file) {
    const {data} = await this.send('Page.captureScreenshot', {format: 'png'});
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }

  // The centre of the element `selector` in the viewport: {x, y}.
  async centre(selector) {
    return this.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()`);
  }

  // A finger on the screen at `at` ({x, y}) for `holdMs`, moved by `move` ({dx, dy}) meanwhile.
  async touch(at, {holdMs = 0, move = null} = {}) {
    const point = (x, y) => [{x, y, id: 1, radiusX: 4, radiusY: 4, force: 1}];
    await this.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: point(at.x, at.y)});
    if (move) {
      for (let i = 1; i <= 5; ++i)
        await this.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: point(at.x + move.dx * i / 5, at.y + move.dy * i / 5)});
    }
    if (holdMs) await new Promise((r) => setTimeout(r, holdMs));
    await this.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  }

  // A key pressed and let go as on a keyboard, with what the browser does
  // with it (Tab moves the focus, Enter or Space works a focused button).
  async press(code, {shift = false} = {}) {
    const k = kKeys[code];
    const common = {code, key: k.key, windowsVirtualKeyCode: k.vk, modifiers: shift ? 8 : 0};
    await this.send('Input.dispatchKeyEvent', {type: k.text ? 'keyDown' : 'rawKeyDown', text: k.text, ...common});
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', ...common});
  }

  // A real click (the browser counts it as the user's) at a point of the viewport.
  async click(x, y) {
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
  }
}

module.exports = {Browser, serve, until};
