// The page's side of its service worker (offline.js): registered on every visit, which
// also looks for a newer build. A newer build waits while a page of the older is open;
// the page says it is there and has it take over when asked.
const update = document.getElementById('update');
const reload = document.getElementById('reload');

export function register() {
  // Not in a secure context (plain http to another machine): the page runs from its
  // server alone.
  if (!('serviceWorker' in navigator)) return;
  // Once another build has taken over, whether from this page or another, the next run's
  // worker and module would come from it: the page is loaded again from it first. The
  // first worker taking over the page that installed it changes no build.
  if (navigator.serviceWorker.controller) {
    navigator.serviceWorker.addEventListener('controllerchange', () => location.reload());
  }
  navigator.serviceWorker.register('offline.js').then(watch, () => {});
}

function watch(registration) {
  const offer = () => {
    if (registration.waiting && navigator.serviceWorker.controller) update.hidden = false;
  };
  offer();
  registration.addEventListener('updatefound', () => registration.installing.addEventListener('statechange', offer));
  reload.addEventListener('click', () => registration.waiting?.postMessage('take over'));
}
