'use strict';
// The tabs of the page open at once: one keeps the notes (keeping.js), the
// others show them as kept and keep nothing over them, until the first is
// closed.

const lockName = 'wexal-notes';

// One tab keeps the notes, the one holding the lock while it is open: one
// opened meanwhile shows what was kept, keeps nothing over it, and keeps
// them once the first is closed. Without locks, the tabs ask each other.
function holdNotes(gained) {
  if (!navigator.locks) return askOtherTabs(gained);
  return new Promise((resolve) => {
    navigator.locks.request(lockName, { ifAvailable: true }, (lock) => {
      resolve(lock !== null);
      if (!lock) {
        navigator.locks.request(lockName, () => gained().then(() => new Promise(() => {})))
          .catch(() => {});
      }
      // Held while the page is open.
      return lock ? new Promise(() => {}) : null;
    }).catch(() => askOtherTabs(gained).then(resolve));
  });
}

// The tab that keeps the notes answers those that start; of two starting
// at once, one gives way. When it closes, the others ask again.
function askOtherTabs(gained) {
  let channel;
  try {
    channel = new BroadcastChannel(lockName);
  } catch {
    return Promise.resolve(true);
  }
  const me = Math.random();
  let keeps = false;
  let asking = null;  // settles the question under way: whether this tab keeps them
  const ask = () => new Promise((resolve) => {
    asking = (own) => {
      asking = null;
      keeps = own;
      resolve(own);
    };
    channel.postMessage({ kind: 'ask', me });
    setTimeout(() => asking && asking(true), 200);
  });
  channel.onmessage = ({ data }) => {
    if (data.kind === 'ask' && keeps) channel.postMessage({ kind: 'held' });
    else if (asking && (data.kind === 'held' || (data.kind === 'ask' && data.me < me))) asking(false);
    else if (data.kind === 'left' && !keeps && !asking) ask().then((own) => own && gained());
  };
  // A tab being closed may still hear the next one ask: it keeps nothing
  // from its going on, so that it cannot answer that it does.
  window.addEventListener('pagehide', () => {
    if (!keeps) return;
    keeps = false;
    channel.postMessage({ kind: 'left' });
  });
  // One kept by the browser as it was left asks again on its return.
  window.addEventListener('pageshow', ({ persisted }) => {
    if (persisted && !keeps && !asking) ask().then((own) => own && gained());
  });
  return ask();
}

// This tab keeps the notes now, the one that did being closed: what it
// kept comes first, then each note this tab added or changed, as a new one.
async function gainKeeping() {
  if (store.keeping !== 'other-tab') return;
  const started = keeper.kept;
  const own = store.notes.filter((note) => differs(note, started.get(note.id)));
  const files = new Map(store.files);
  const inBox = store.current;
  // The tab that kept them may have been an older page's, in local storage.
  const kept = await readWithOld(true);
  if (kept.state && kept.state.version !== keptVersion) {
    store.keeping = 'unreadable';
    onKeepingChange(false);
    return;
  }
  take(kept.state ? kept : { state: stateRecord([]), notes: [], files: [] });
  addAfter(own, files, inBox);
  store.keeping = 'yes';
  keepSoon();
  onKeepingChange(true);
}
