#pragma once

#include <QByteArray>

// Pages that tell what a web page may keep, for the tests of what the web
// view's engine keeps and drops: one keeps something of every kind, one of
// the same origin says what of it it finds. Both need "worker.js" (any
// script) beside them.
namespace PageStorageProbe {

// A page that keeps something of every kind a page can keep: local and
// session storage, a cookie, an IndexedDB database, a cache and a service
// worker; "written" in its title when all is kept.
inline const QByteArray kKeepingPage = R"(<title>writing</title><p>Keeping</p><script>
function failed() { document.title = 'failed'; }
localStorage.setItem('kept', 'yes');
sessionStorage.setItem('kept', 'yes');
document.cookie = 'kept=yes; path=/';
const opening = indexedDB.open('kept', 1);
opening.onupgradeneeded = () => opening.result.createObjectStore('things');
opening.onerror = failed;
opening.onsuccess = () => {
  const db = opening.result;
  const writing = db.transaction('things', 'readwrite');
  writing.objectStore('things').put('yes', 'kept');
  writing.onerror = failed;
  writing.oncomplete = () => {
    db.close();
    caches.open('kept')
      .then(cache => cache.put('/kept/thing', new Response('yes')))
      .then(() => navigator.serviceWorker.register('worker.js'))
      .then(() => navigator.serviceWorker.ready)
      .then(() => { document.title = 'written'; }, failed);
  };
};
</script>)";

// A page that names in its title what of the above it finds, in that
// order ("found: none" when nothing).
inline const QByteArray kFindingPage = R"(<title>reading</title><p>Finding</p><script>
const found = [];
function done() { document.title = 'found: ' + (found.length ? found.join(' ') : 'none'); }
function findWorker() {
  navigator.serviceWorker.getRegistrations().then(all => { if (all.length) found.push('worker'); done(); }, done);
}
function findCache() {
  caches.has('kept').then(has => { if (has) found.push('cache'); findWorker(); }, findWorker);
}
if (localStorage.getItem('kept') === 'yes') found.push('local');
if (sessionStorage.getItem('kept') === 'yes') found.push('session');
if (document.cookie.split('; ').includes('kept=yes')) found.push('cookie');
const opening = indexedDB.open('kept');
// A database that has to be made is one that was not there: it is not made.
opening.onupgradeneeded = () => opening.transaction.abort();
opening.onerror = findCache;
opening.onsuccess = () => {
  const db = opening.result;
  if (!db.objectStoreNames.contains('things')) { db.close(); findCache(); return; }
  const reading = db.transaction('things').objectStore('things').get('kept');
  reading.onsuccess = () => { if (reading.result === 'yes') found.push('indexeddb'); db.close(); findCache(); };
  reading.onerror = () => { db.close(); findCache(); };
};
</script>)";

} // namespace PageStorageProbe
