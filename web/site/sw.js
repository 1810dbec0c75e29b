// SPDX-License-Identifier: GPL-2.0-or-later
// The page's offline copy: after one visit the site's files, the demo folder
// and its disc are kept in the browser's cache, and the page loads and runs
// from there when there is no network. With a network each file is asked
// for again (a quick "not modified" when it is the same), so that a new
// build of the site is taken at once.
'use strict';
const kCache = 'pcmachine-site';
const kSite = ['./', 'index.html', 'page.js', 'sound.js', 'pcmachine.js', 'pcmachine.wasm', 'demo.json',
               'manifest.webmanifest', 'icon.svg', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    await cache.addAll(kSite);
    const names = await (await cache.match('demo.json')).json();
    await cache.addAll(names.map((n) => 'demo/' + n.split('/').map(encodeURIComponent).join('/')));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

// The site's own files only; the address's query (?program=...) does not
// make another page.
self.addEventListener('fetch', (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (req.method !== 'GET' || url.origin !== location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const rel = url.pathname.slice(scope.pathname.length);
  const ours = req.mode === 'navigate' || kSite.includes(rel) || rel.startsWith('demo/');
  if (!ours) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const key = req.mode === 'navigate' ? './' : url.pathname;
    try {
      const r = await fetch(req);
      if (r.ok) await cache.put(key, r.clone());
      return r;
    } catch (err) {
      const kept = await cache.match(key, {ignoreVary: true});
      if (kept) return kept;
      throw err;
    }
  })());
});
