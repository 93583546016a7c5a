// Service worker of the Quorix Telu companion: keeps the page shell for offline starts. The
// LAN API is always asked of the network; every other GET is network first, and a copy of
// each good reply is kept for when the desktop cannot be reached.
const CACHE_NAME = "quorix-telu-mobile-v1";
const SHELL_URLS = [
  "/",
  "/manifest.webmanifest",
  "/favicon.svg",
  "/apple-touch-icon.png",
  "/pwa/icon/128.png",
  "/pwa/icon/256.png",
  "/pwa/icon/512.png",
];

self.addEventListener("install", (event) => {
  // One path that cannot be fetched fails the batch; the worker installs anyway.
  event.waitUntil(
    caches
      .open(CACHE_NAME)
      .then((cache) => cache.addAll(SHELL_URLS))
      .catch(() => undefined),
  );
  self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE_NAME).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

function storeCopy(request, response) {
  const copy = response.clone();
  caches
    .open(CACHE_NAME)
    .then((cache) => cache.put(request, copy))
    .catch(() => undefined);
}

// Offline: the stored reply for this request, else the stored page, else a network error.
function fromCache(request) {
  return caches
    .match(request)
    .then((stored) => stored || caches.match("/"))
    .then((stored) => stored || Response.error());
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  if (new URL(request.url).pathname.startsWith("/api/lan/")) {
    event.respondWith(fetch(request));
    return;
  }
  event.respondWith(
    fetch(request).then(
      (response) => {
        if (response && response.status === 200 && response.type === "basic") storeCopy(request, response);
        return response;
      },
      () => fromCache(request),
    ),
  );
});
