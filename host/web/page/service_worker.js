// The page's service worker: on the first visit it keeps every file of its build in a cache of
// that build's own, and serves them from there, so that after one visit the page plays, moves
// and opens links offline. The page's files are named by their contents, so a cached file can
// never be another build's; only index.html keeps its name, and it is asked of the network first
// (a redeploy is seen at the next visit) and taken from the cache when the network fails.
// A newer build's worker takes over at once and removes the older builds' caches.

// Filled in when the page is built: the build's identity and the files it caches.
const RELEASE = { build: '', files: [] };
const PREFIX = 'gravel-moon-';
const CACHE = `${PREFIX}${RELEASE.build}`;
const PAGE = new URL('index.html', self.registration.scope).href;

// index.html and the manifest keep their names from build to build: asked past the HTTP cache.
const request = (file) => new Request(file, { cache: /\.[0-9a-f]{10}\.[a-z]+$/.test(file) ? 'default' : 'no-cache' });

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(RELEASE.files.map(request));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    const names = await caches.keys();
    await Promise.all(names.filter((name) => name.startsWith(PREFIX) && name !== CACHE).map((name) => caches.delete(name)));
    await self.clients.claim();
  })());
});

async function page(event) {
  try {
    const response = await fetch(event.request, { cache: 'no-cache' });
    if (response.ok) return response;
    return (await caches.match(PAGE, { cacheName: CACHE })) ?? response;
  } catch (error) {
    const cached = await caches.match(PAGE, { cacheName: CACHE });
    if (cached) return cached;
    throw error;
  }
}

async function file(event) {
  const cached = await caches.match(event.request, { cacheName: CACHE });
  return cached ?? fetch(event.request);
}

self.addEventListener('fetch', (event) => {
  const { request: asked } = event;
  // A page asking past every cache (is there a newer build?) goes to the network.
  if (asked.method !== 'GET' || asked.cache === 'no-store' || !asked.url.startsWith(self.registration.scope)) return;
  event.respondWith(asked.mode === 'navigate' ? page(event) : file(event));
});
