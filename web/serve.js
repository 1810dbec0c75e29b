// Serves the built site on 127.0.0.1 and prints its address:
//   node web/serve.js [SITE] [PORT]     (default build-web/site, 8080 or the next free port)
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const site = path.resolve(process.argv[2] || path.join(__dirname, '../build-web/site'));
const types = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.json': 'application/json'};

const server = http.createServer((req, res) => {
  let file;
  try {
    file = path.join(site, decodeURIComponent(new URL(req.url, 'http://x').pathname));
  } catch {
    file = '';
  }
  if (file && fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
  if (!file.startsWith(site + path.sep) || !fs.existsSync(file)) {
    res.writeHead(404, {'Content-Type': 'text/plain'});
    res.end('not found\n');
    return;
  }
  res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
  fs.createReadStream(file).pipe(res);
});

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
