// The page's service worker: it shows the page notifications, so they reach
// the sysop from a background tab and from the installed app, and a tap on
// one opens that door's console in the page (an open one if there is).
'use strict';
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (ev) => ev.waitUntil(self.clients.claim()));
self.addEventListener('notificationclick', (ev) => {
  ev.notification.close();
  const door = ev.notification.data && ev.notification.data.door;
  ev.waitUntil((async () => {
    const open = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    for (const c of open) {
      c.postMessage({ open: door });
      return c.focus();
    }
    // A fresh window has no token of its own: the address the page had.
    if (ev.notification.data && ev.notification.data.url) return self.clients.openWindow(ev.notification.data.url);
  })());
});
