// The page's side of its service worker (offline.js): registered on every visit, which
// also looks for a newer build. A newer build waits while a page of the older is open, so
// that no run mixes the two; the page says it is there and loads it when asked.
const update = document.getElementById('update');
const reload = document.getElementById('reload');

export function register() {
  // Not in a secure context (plain http to another machine): the page runs from its
  // server alone.
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('offline.js').then(watch, () => {});
}

function watch(registration) {
  const offer = () => {
    if (registration.waiting && navigator.serviceWorker.controller) update.hidden = false;
  };
  offer();
  registration.addEventListener('updatefound', () => {
    const coming = registration.installing;
    coming.addEventListener('statechange', offer);
  });
  reload.addEventListener('click', () => {
    navigator.serviceWorker.addEventListener('controllerchange', () => location.reload());
    registration.waiting?.postMessage('take over');
  });
}
