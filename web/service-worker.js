/*
 * The service worker that keeps Gemlift for offline play: on its install it
 * fetches every file of the site into a cache named for this build, and then
 * answers the site's requests from that cache, so the game starts and reloads
 * with no network. The build writes below the site's files and its version (a
 * digest of those files), so a new build is a new worker: the browser installs it beside the
 * old one, and once it takes over it deletes the caches of earlier builds.
 */
'use strict';

const kVersion = '@GEMLIFT_SITE_VERSION@';
const kCache = 'gemlift-' + kVersion;
// The page at the site's address, and every file of the site but this one, as
// the build found them.
const kFiles = ['./', ...'@GEMLIFT_SITE_FILES@'.split(' ')];

self.addEventListener('install', (event) => {
  // Every file from the server, not from the browser's HTTP cache, so a new
  // build never keeps an old file; a file missing fails the install, and the
  // old build keeps playing.
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    await cache.addAll(kFiles.map((file) => new Request(file, { cache: 'reload' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('gemlift-') && name !== kCache) await caches.delete(name);
    await self.clients.claim();
  })());
});

/* The site's own files from the cache (a page's query, as ?clock=, does not
   matter); anything else, or a file not kept, from the network. */
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    const kept = await cache.match(request, { ignoreSearch: true });
    return kept || fetch(request);
  })());
});
