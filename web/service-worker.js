/*
 * The service worker that keeps Gemlift for offline play: on its install it
 * fetches every file of the site into a cache named for this build, and then
 * answers the site's requests from that cache, so the game starts and reloads
 * with no network. The build writes below the site's files, each with its
 * SHA-256, and its version (a digest of them all), so a new build is a new
 * worker: the browser installs it beside the old one, and once it takes over
 * it deletes the caches of earlier builds no open page still runs.
 *
 * Builds stay whole. A host uploading a new build copies its files one after
 * another, so for a while the server answers some of the new build and some
 * of the old: the install keeps a file only if it is the very one of this
 * build, and fails on any other, so the old build keeps playing and the next
 * visit tries again, until the upload is complete. A page keeps to the build
 * it started with to its end: its files come from the cache that answered its
 * document, even once a newer worker answers it.
 */
'use strict';

const kVersion = '@GEMLIFT_SITE_VERSION@';
const kCache = 'gemlift-' + kVersion;
// Which build's cache each open page started from, kept across workers.
const kPages = 'gemlift-pages';
// A page is forgotten once it is gone; one just opened may not be listed yet.
const kPageGraceMs = 60000;
// Every file of the site but this one, with its SHA-256, as the build found
// them; the page at the site's address is index.html.
const kBuild = '@GEMLIFT_SITE_FILES@'.split(' ').map((entry) => entry.split(':'));
const kFiles = [['./', (kBuild.find(([name]) => name === 'index.html') || [])[1]], ...kBuild];

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

/* A file from the server, not from the browser's HTTP cache (so a new build
   never keeps an old file), as the bytes this build has, or an error naming
   what came instead. */
async function fetchOfThisBuild(file, digest) {
  const answer = await fetch(new Request(file, { cache: 'reload' }));
  if (!answer.ok) throw new Error(`${file}: the server answered ${answer.status} ${answer.statusText}`);
  const bytes = await answer.arrayBuffer();
  const got = hex(await crypto.subtle.digest('SHA-256', bytes));
  if (got !== digest) {
    throw new Error(`${file} is not the file of build ${kVersion} (SHA-256 ${got}, not ${digest}): ` +
      'the server has another build of it, or is still being given this one');
  }
  return new Response(bytes, { status: answer.status, statusText: answer.statusText, headers: answer.headers });
}

self.addEventListener('install', (event) => {
  // Every file checked before any is kept: a file missing or of another build
  // fails the install, and the old build keeps playing.
  event.waitUntil((async () => {
    const answers = await Promise.all(kFiles.map(([file, digest]) => fetchOfThisBuild(file, digest)));
    const cache = await caches.open(kCache);
    try {
      await Promise.all(kFiles.map(([file], i) => cache.put(file, answers[i])));
    } catch (e) {
      await caches.delete(kCache);  // a cache half written (the storage full) is no build
      throw e;
    }
    await self.skipWaiting();
  })().catch((e) => {
    console.warn(`gemlift: build ${kVersion} is not kept:`, String(e));
    throw e;
  }));
});

// ---------------------------------------------------------------------------
// Each page's build: the cache that answered its document
// ---------------------------------------------------------------------------

const pinned = new Map();  // page (client id) -> cache name, as this worker knows it

function pageKey(id) {
  return new URL('gemlift-page?' + encodeURIComponent(id), self.location.href).href;
}

/* The page's build; seen: whether the page was found open since. */
async function pin(id, name, at = Date.now(), seen = false) {
  pinned.set(id, name);
  const pages = await caches.open(kPages);
  await pages.put(pageKey(id), new Response(JSON.stringify({ cache: name, at, seen })));
}

async function cacheOf(id) {
  if (!id) return kCache;
  if (pinned.has(id)) return pinned.get(id);
  const kept = await caches.match(pageKey(id), { cacheName: kPages });
  if (!kept) return kCache;
  try {
    const { cache } = await kept.json();
    pinned.set(id, cache);
    return cache;
  } catch (e) {
    return kCache;
  }
}

/* Forgets the pages that are gone and deletes the caches of builds that no
   open page runs, this build's kept. A page whose document has only just been
   answered is not listed yet: it is forgotten only once it was seen open, or
   after a grace. */
async function forgetOldBuilds() {
  const open = new Set((await self.clients.matchAll({ includeUncontrolled: true, type: 'all' })).map((c) => c.id));
  const pages = await caches.open(kPages);
  const used = new Set([kCache]);
  for (const key of await pages.keys()) {
    const id = decodeURIComponent(new URL(key.url).search.slice(1));
    let page = null;
    try {
      page = await (await pages.match(key)).json();
    } catch (e) {
      page = null;
    }
    if (page && open.has(id)) {
      used.add(page.cache);
      if (!page.seen) await pin(id, page.cache, page.at, true);
    } else if (page && !page.seen && Date.now() - page.at < kPageGraceMs) {
      used.add(page.cache);
    } else {
      pinned.delete(id);
      await pages.delete(key);
    }
  }
  // A newer build being installed fills a cache of its own.
  if (self.registration.installing || self.registration.waiting) return;
  for (const name of await caches.keys()) {
    if (name.startsWith('gemlift-') && name !== kPages && !used.has(name)) await caches.delete(name);
  }
}

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    // The site's first build: the pages it takes came from the server as it
    // kept them, and keep to it.
    const first = !(await caches.keys()).some((name) => name.startsWith('gemlift-') && name !== kCache && name !== kPages);
    await forgetOldBuilds();
    await self.clients.claim();
    if (first) {
      for (const page of await self.clients.matchAll({ type: 'window' })) {
        if (!(await caches.match(pageKey(page.id), { cacheName: kPages }))) await pin(page.id, kCache, Date.now(), true);
      }
    }
  })());
});

/* The site's own files from the cache of the page's build (a page's query, as
   ?clock=, does not matter); a document from this build's, which it then
   runs; anything else, or a file not kept, from the network. */
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const navigating = request.mode === 'navigate';
  event.respondWith((async () => {
    const name = navigating ? kCache : await cacheOf(event.clientId);
    let kept = await caches.match(request, { cacheName: name, ignoreSearch: true });
    if (!kept && name !== kCache) kept = await caches.match(request, { cacheName: kCache, ignoreSearch: true });
    return kept || fetch(request);
  })());
  if (navigating && event.resultingClientId) {
    event.waitUntil(pin(event.resultingClientId, kCache).then(forgetOldBuilds).catch(() => {}));
  }
});
