// SPDX-License-Identifier: GPL-2.0-or-later
// Serves the built site on 127.0.0.1 and prints its address:
//   node web/serve.js [SITE] [PORT]     (default build/web/site, 8080 or the next free port)
// and makes the precompressed copies it serves (FILE.br, FILE.gz beside each
// file that gets smaller):
//   node web/serve.js --precompress SITE
// A file goes out as its .br or .gz copy, with that Content-Encoding, to a
// browser that accepts it; any static web host configured the same way
// serves the site as well.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml',
  '.txt': 'text/plain', '.png': 'image/png',
};
const kEncodings = [['br', '.br'], ['gzip', '.gz']];

// Writes FILE.br and FILE.gz beside every file of `site` that they make at
// least a tenth smaller (not the FLAC tracks, say); removes stale ones.
function precompress(site) {
  let raw = 0, packed = 0;
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir)) {
      const file = path.join(dir, name);
      if (fs.statSync(file).isDirectory()) {
        walk(file);
        continue;
      }
      if (/\.(br|gz)$/.test(name)) continue;
      const data = fs.readFileSync(file);
      const copies = {
        '.br': zlib.brotliCompressSync(data, {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11,
                                                       [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length}}),
        '.gz': zlib.gzipSync(data, {level: 9}),
      };
      raw += data.length;
      let best = data.length;
      for (const [ext, packedData] of Object.entries(copies)) {
        if (packedData.length <= data.length * 0.9) {
          fs.writeFileSync(file + ext, packedData);
          best = Math.min(best, packedData.length);
        } else {
          fs.rmSync(file + ext, {force: true});
        }
      }
      packed += best;
    }
  };
  walk(site);
  return {raw, packed};
}

// The handler of requests for the files of `site`: the precompressed copy
// when the browser takes it, Last-Modified for revalidation, no directory
// listings and nothing outside `site`. Calls `next` (if given) for a file
// that is not there instead of answering 404.
function siteHandler(site, next) {
  site = path.resolve(site);
  return (req, res) => {
    let file;
    try {
      file = path.join(site, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    } catch {
      file = '';
    }
    if (file && fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || /\.(br|gz)$/.test(file)) {
      if (next) return next(req, res);
      res.writeHead(404, {'Content-Type': 'text/plain'});
      res.end('not found\n');
      return;
    }
    const accepted = String(req.headers['accept-encoding'] || '').split(',').map((s) => s.trim().split(';')[0]);
    const headers = {
      'Content-Type': kTypes[path.extname(file).toLowerCase()] || 'application/octet-stream',
      'Vary': 'Accept-Encoding',
      'Cache-Control': 'no-cache',  // kept, but asked for again each time
    };
    let body = file;
    for (const [encoding, ext] of kEncodings) {
      if (accepted.includes(encoding) && fs.existsSync(file + ext)) {
        body = file + ext;
        headers['Content-Encoding'] = encoding;
        break;
      }
    }
    const st = fs.statSync(body);
    headers['Last-Modified'] = st.mtime.toUTCString();
    headers['Content-Length'] = st.size;
    const since = Date.parse(req.headers['if-modified-since'] || '');
    if (since && Math.floor(st.mtimeMs / 1000) * 1000 <= since) {
      res.writeHead(304, {'Vary': headers.Vary, 'Last-Modified': headers['Last-Modified']});
      res.end();
      return;
    }
    res.writeHead(200, headers);
    if (req.method === 'HEAD') return res.end();
    fs.createReadStream(body).pipe(res);
  };
}

module.exports = {siteHandler, precompress};

if (require.main === module) {
  if (process.argv[2] === '--precompress') {
    const {raw, packed} = precompress(process.argv[3]);
    console.log(`serve: precompressed ${process.argv[3]}: ${raw} bytes, ${packed} on the wire`);
    process.exit(0);
  }
  const site = path.resolve(process.argv[2] || path.join(__dirname, '../build/web/site'));
  const server = http.createServer(siteHandler(site));
  let port = Number(process.argv[3] || 8080);
  server.on('error', (err) => {
    if (err.code !== 'EADDRINUSE' || port > 8100) {
      console.error(`serve: ${err.message}`);
      process.exit(1);
    }
    server.listen(++port, '127.0.0.1');
  });
  server.on('listening', () => console.log(`web: the page is at http://127.0.0.1:${port}/ (Ctrl+C ends)`));
  server.listen(port, '127.0.0.1');
}
