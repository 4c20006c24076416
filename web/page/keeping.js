'use strict';
// Keeping the notes in the browser's database (IndexedDB): a record for
// each note, one for each file's bytes, as bytes, and one for the list's
// order and what the notes share. One tab keeps them; a change is written
// as transactions of only what changed, a few notes' worth each, so it
// reaches the disk well within a second however many notes there are.
// What is left to write as the page goes is written to a database of its
// own, where no write under way holds it back.

const databaseName = 'wexal';
const leavingName = 'wexal-leaving';
// A transaction's worth of notes: a thousand small notes took a second
// written one at a time. Small, for the room a refused one takes.
const batchBytes = 64 << 10;
const keptVersion = 1;  // of the records' shape
// Where the page kept the notes before, in local storage; once moved, the
// key holds a marker that an older copy of the page reads as another
// version's notes, rather than showing an empty list.
const oldKey = 'wexal-notes';
const oldFileKey = 'wexal-file-';
const movedMarker = JSON.stringify({ version: 2, moved: 'to the browser database, by a newer page' });

const keptFields = ['id', 'source', 'fileId', 'fileName', 'label', 'index', 'text', 'folder',
  'variable', 'model', 'encoding', 'changed'];

const keeper = {
  db: null,
  kept: new Map(),  // note id -> its record, as the database holds it
  files: new Set(),  // the ids of the files the database holds
  state: '',  // the list's record, as the database holds it, as JSON
  timer: null,
  writing: false,
  again: false,  // a change came while writing
  persistTold: false,
  leaving: null,  // the database of what was left to write as the page went
  left: 0,  // the mark of what this page wrote there, until the notes' database holds it
  changes: 0,  // counts the changes, so that leaving writes each state once
  leftAt: -1,  // the count of changes that leaving wrote
  read: false,  // what is kept, before which nothing is written over it
};

let onKeepingChange = () => {};

// Whether it is edited follows from its text; the record says it too, as
// older copies of the page, sharing the database, read it.
const record = (note) => ({ ...Object.fromEntries(keptFields.map((field) => [field, note[field]])),
  edited: isEdited(note) });
const differs = (note, kept) => !kept || keptFields.some((field) => note[field] !== kept[field]);
const needsFile = (kept) => !isEdited(kept) && kept.fileId !== null;

function stateRecord(order) {
  return { version: keptVersion, order, current: store.current, sharedFolder: store.sharedFolder,
    groupFolders: store.groupFolders, groupName: store.groupName, nextId: store.nextId,
    model: store.model, persistTold: keeper.persistTold };
}

function done(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function finished(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onabort = () => reject(transaction.error);
  });
}

// Marks the page while changes wait to be written.
function markUnkept(waiting) {
  if (waiting) document.documentElement.dataset.unkept = '';
  else delete document.documentElement.dataset.unkept;
}

function keepSoon() {
  if (store.keeping !== 'yes') return;
  ++keeper.changes;
  markUnkept(true);
  if (keeper.writing) keeper.again = true;
  else if (keeper.timer === null) keeper.timer = setTimeout(save, 300);
}

// Leaving the page, or its going out of sight (where a phone may end it),
// writes what is still waiting, a save under way included, in one
// transaction: a page that is left has no time for a second. It goes to
// the leaving database: behind a save under way in the notes', the
// browser dropped it as the page went. The usual save then sorts out what
// a full disk refused, where the page is still there.
function keepNow() {
  // Left before it read what is kept, it would have written an empty list
  // over it.
  if (store.keeping !== 'yes' || !keeper.read || keeper.leftAt === keeper.changes) return;
  clearTimeout(keeper.timer);
  keeper.timer = null;
  const [notes, gone] = pending();
  const after = () => {
    if (keeper.writing) keeper.again = true;
    else save();
  };
  if (!keeper.leaving) {
    write(notes, gone).then(after, after);
    return;
  }
  keeper.leftAt = keeper.changes;
  const { added, state } = changesOf(notes, gone);
  if (notes.length + gone.length > 0 || state !== keeper.state) writeLeaving(notes, gone, added, state);
  after();
}

// What leaving writes, in one transaction, in place of what it wrote before.
function writeLeaving(notes, gone, added, state) {
  const mark = Date.now();
  // Records of their own, as in the notes' database: the browser was slow
  // to take one of them all, and dropped it as the page went.
  const transaction = keeper.leaving.transaction(['notes', 'files', 'state'], 'readwrite',
    { durability: 'strict' });
  const [noteRecords, fileRecords, stateRecords] = ['notes', 'files', 'state']
    .map((name) => transaction.objectStore(name));
  for (const records of [noteRecords, fileRecords, stateRecords]) records.clear();
  for (const note of notes) noteRecords.put(record(note));
  for (const id of added) fileRecords.put({ id, ...store.files.get(id) });
  stateRecords.put(JSON.parse(state), 'notes');
  stateRecords.put({ mark, gone }, 'left');
  transaction.commit();
  keeper.left = mark;
}
window.addEventListener('beforeunload', keepNow);
window.addEventListener('pagehide', keepNow);
document.addEventListener('visibilitychange', () => {
  if (document.hidden) keepNow();
});

// What the database holds once the notes `gone` are removed and `notes`
// written: the notes' records, the files they need, those of them to
// write, those to remove, and the list's record.
function changesOf(notes, gone) {
  const after = new Map(keeper.kept);
  for (const id of gone) after.delete(id);
  for (const note of notes) after.set(note.id, record(note));
  const needed = new Set([...after.values()].filter(needsFile).map((kept) => kept.fileId)
    .filter((id) => keeper.files.has(id) || store.files.has(id)));
  const added = [...needed].filter((id) => !keeper.files.has(id));
  const dropped = [...keeper.files].filter((id) => !needed.has(id));
  const order = store.notes.map((note) => note.id).filter((id) => after.has(id));
  return { after, needed, added, dropped, state: JSON.stringify(stateRecord(order)) };
}

// One transaction: the notes `gone` removed, `notes` written with the
// files they need, the files no kept note needs removed, and the list;
// none where nothing changes. `left`: the mark of what leaving wrote,
// which the database then holds.
async function write(notes, gone, left = 0) {
  const { after, needed, added, dropped, state } = changesOf(notes, gone);
  if (notes.length + gone.length + dropped.length === 0 && state === keeper.state && !left) return;
  const transaction = keeper.db.transaction(['notes', 'files', 'state'], 'readwrite',
    { durability: 'strict' });
  const [noteRecords, fileRecords] = ['notes', 'files'].map((name) => transaction.objectStore(name));
  for (const id of gone) noteRecords.delete(id);
  for (const note of notes) noteRecords.put(after.get(note.id));
  for (const id of added) {
    const { name, size, bytes } = store.files.get(id);
    fileRecords.put({ id, name, size, bytes });
  }
  for (const id of dropped) fileRecords.delete(id);
  if (state !== keeper.state) transaction.objectStore('state').put(JSON.parse(state), 'notes');
  if (left) transaction.objectStore('state').put(left, 'left');
  // Sent at once: a page being left may not wait for the end of the task.
  transaction.commit();
  await finished(transaction);
  keeper.kept = after;
  keeper.files = needed;
  keeper.state = state;
}

// What differs from the database: the notes to write, and those to remove.
// Removed notes stay while Undo can put them back, so that Undo writes
// only the list, unless room is short: then they go at once.
function pending() {
  const ids = new Set(store.notes.map((note) => note.id));
  if (store.removed && store.notKept.length === 0) {
    for (const note of store.removed.notes) ids.add(note.id);
  }
  return [store.notes.filter((note) => differs(note, keeper.kept.get(note.id))),
    [...keeper.kept.keys()].filter((id) => !ids.has(id))];
}

// The changed notes in groups of about batchBytes, a note too big alone.
function batches(notes) {
  const bytes = (note) => 2 * (note.text || '').length + (fileOf(note) || { size: 0 }).size + 500;
  const groups = [];
  let size = Infinity;
  for (const note of notes) {
    if (size + bytes(note) > batchBytes) {
      groups.push([]);
      size = 0;
    }
    groups[groups.length - 1].push(note);
    size += bytes(note);
  }
  return groups;
}

// Each part of a change is a transaction of its own, whole or not at all:
// the removals with the list first, then the changed notes, a group at a
// time, with what they need (their files, if new). A browser with no room
// left then refuses only the notes that do not fit; it counts the bytes of
// a transaction it refused as used, so one of all the notes would have
// taken the room of those that fit as well, where a refused group takes
// that of a group. The last part marks what leaving wrote as held here.
async function save() {
  keeper.timer = null;
  if (store.keeping !== 'yes' || !keeper.read) return;
  keeper.writing = true;
  const [notes, gone] = pending();
  const parts = [{ notes: [], gone }, ...batches(notes).map((group) => ({ notes: group, gone: [] }))];
  const left = keeper.left;
  const notKept = [];
  let held = false;
  for (const [at, part] of parts.entries()) {
    const last = at === parts.length - 1;
    held = await write(part.notes, part.gone, last ? left : 0).then(() => last, () => {
      notKept.push(...part.notes.map((note) => note.id));
      return false;
    });
  }
  if (held && left && left === keeper.left) forgetLeft();
  keeper.writing = false;
  const told = store.notKept.join() !== notKept.join();
  store.notKept = notKept;
  if (keeper.again) {
    keeper.again = false;
    keeper.timer = setTimeout(save, 100);
  } else {
    store.unsaved = notKept.length > 0;
    markUnkept(false);
  }
  if (told) onKeepingChange(false);
}

// What leaving wrote is held in the notes' database now: it is no longer
// needed to read them.
function forgetLeft() {
  keeper.left = 0;
  const transaction = keeper.leaving.transaction(['notes', 'files', 'state'], 'readwrite');
  for (const name of ['notes', 'files', 'state']) transaction.objectStore(name).clear();
  transaction.commit();
}

function openDatabase(name) {
  return new Promise((resolve) => {
    let opening;
    try {
      opening = indexedDB.open(name, 1);
    } catch {
      // Missing, or refused to this page.
      resolve(null);
      return;
    }
    opening.onupgradeneeded = () => {
      const db = opening.result;
      db.createObjectStore('notes', { keyPath: 'id' });
      db.createObjectStore('files', { keyPath: 'id' });
      db.createObjectStore('state');
    };
    opening.onsuccess = () => {
      // A newer version of the page takes the database over.
      opening.result.onversionchange = () => {
        opening.result.close();
        store.keeping = 'unreadable';
      };
      resolve(opening.result);
    };
    opening.onerror = () => resolve(null);
  });
}

// What is kept: the notes' database, with what leaving wrote after it put
// over it; `written`, then, the notes' database alone, and `left`, the
// mark of what leaving wrote.
async function readKept() {
  const [{ left: held, ...written }, left] = await Promise.all([keeper.db, keeper.leaving].map(readFrom));
  if (!left || !left.left) return written;
  // Held in the notes' database already: only to be removed.
  if (left.left.mark <= (held || 0)) return { ...written, left: left.left.mark };
  const byId = new Map(written.notes.map((note) => [note.id, note]));
  for (const id of left.left.gone) byId.delete(id);
  for (const note of left.notes) byId.set(note.id, note);
  const ids = new Set(left.files.map((file) => file.id));
  return { state: left.state, notes: [...byId.values()],
    files: [...written.files.filter((file) => !ids.has(file.id)), ...left.files], written,
    left: left.left.mark };
}

// A database's records: the list's, the notes', the files', and the mark
// of what leaving wrote (there: the notes it removed too).
async function readFrom(db) {
  if (!db) return null;
  const transaction = db.transaction(['notes', 'files', 'state'], 'readonly');
  const [state, notes, files, left] = await Promise.all([transaction.objectStore('state').get('notes'),
    transaction.objectStore('notes').getAll(), transaction.objectStore('files').getAll(),
    transaction.objectStore('state').get('left')].map(done));
  return { state, notes, files, left };
}

// The notes the local storage version kept, as the database holds them;
// null when it kept none.
function readOld() {
  try {
    const data = JSON.parse(localStorage.getItem(oldKey));
    if (!data || data.version !== 1) return null;
    const files = [];
    for (const note of data.notes) {
      if (note.fileId === null || files.some((file) => file.id === note.fileId)) continue;
      const file = JSON.parse(localStorage.getItem(oldFileKey + note.fileId));
      if (file) files.push({ id: note.fileId, name: file.name, size: file.size, bytes: fromBase64(file.bytes) });
    }
    const state = { version: keptVersion, order: data.notes.map((note) => note.id), current: data.current,
      sharedFolder: data.sharedFolder, groupFolders: data.groupFolders, groupName: data.groupName,
      nextId: data.nextId, model: localStorage.getItem('wexal-model') || store.model, persistTold: false };
    return { state, notes: data.notes, files };
  } catch {
    return null;
  }
}

// The old keys give way to the marker, once their notes are in the database.
function markMoved() {
  try {
    for (let i = localStorage.length - 1; i >= 0; --i) {
      const key = localStorage.key(i);
      if (key.startsWith(oldFileKey) || key === 'wexal-model') localStorage.removeItem(key);
    }
    localStorage.setItem(oldKey, movedMarker);
  } catch {
    // Moved all the same: the database is read first.
  }
}

// The local storage version's notes move over in one transaction, after
// those the database may hold already (an older copy of the page, opened
// before this one ever was, kept them), with numbers of their own. Gives
// what is kept then.
async function moveOld(old, kept) {
  const moved = kept.state ? renumbered(old, kept) : old;
  const transaction = keeper.db.transaction(['notes', 'files', 'state'], 'readwrite',
    { durability: 'strict' });
  for (const note of moved.notes) transaction.objectStore('notes').put(record(note));
  for (const file of moved.files) transaction.objectStore('files').put(file);
  transaction.objectStore('state').put(moved.state, 'notes');
  await finished(transaction);
  markMoved();
  const added = (were) => ({ state: moved.state, notes: [...were.notes, ...moved.notes],
    files: [...were.files, ...moved.files] });
  return kept.state ? { ...added(kept), written: kept.written && added(kept.written), left: kept.left }
    : moved;
}

function renumbered(old, kept) {
  let next = kept.state.nextId;
  const ids = new Map();
  const number = (id) => {
    if (!ids.has(id)) ids.set(id, next++);
    return ids.get(id);
  };
  const notes = old.notes.filter((note) => !untouched(note))
    .map((note) => ({ ...note, id: number('note' + note.id),
      fileId: note.fileId === null ? null : number('file' + note.fileId) }));
  const files = old.files.filter((file) => ids.has('file' + file.id))
    .map((file) => ({ ...file, id: ids.get('file' + file.id) }));
  const state = { ...kept.state, order: [...kept.state.order, ...notes.map((note) => note.id)],
    nextId: next };
  return { state, notes, files };
}

// Puts what is kept in the store, and remembers it as the database holds
// it: what leaving wrote is yet to be written there.
function take({ state, notes, files, written, left }) {
  const byId = new Map(notes.map((kept) => [kept.id, kept]));
  putBack(state.order.filter((id) => byId.has(id)).map((id) => byId.get(id)), files, state);
  keeper.persistTold = !!state.persistTold;
  const held = written || { state, notes, files };
  keeper.kept = new Map(held.notes.map((kept) => [kept.id, kept]));
  keeper.files = new Set(held.files.map((file) => file.id));
  keeper.state = held.state ? JSON.stringify(held.state) : '';
  keeper.left = left || 0;
  keeper.read = true;
}

// What is kept: where this tab keeps the notes, with the local storage
// version's moved over first; where it does not, those shown as they are.
async function readWithOld(own) {
  const kept = await readKept();
  const old = readOld();
  const readable = !kept.state || kept.state.version === keptVersion;
  if (old && own && readable) return moveOld(old, kept);
  return old && !kept.state ? old : kept;
}

// Lasting storage, where the browser grants it; told once, where it does
// not.
async function persistRefused() {
  if (!navigator.storage || !navigator.storage.persist) return false;
  try {
    return !(await navigator.storage.persisted()) && !(await navigator.storage.persist());
  } catch {
    return false;
  }
}

// Reads what is kept. Gives how many notes came back, and whether the
// browser refused lasting storage, told for the first time.
async function startKeeping() {
  const owning = holdNotes(gainKeeping);
  [keeper.db, keeper.leaving] = await Promise.all([openDatabase(databaseName), openDatabase(leavingName)]);
  if (!keeper.db) {
    store.keeping = 'none';
    return { back: 0, refused: false };
  }
  const own = await owning;
  let kept;
  try {
    kept = await readWithOld(own);
  } catch {
    store.keeping = 'none';
    return { back: 0, refused: false };
  }
  if (!own) store.keeping = 'other-tab';
  if (kept.state && kept.state.version !== keptVersion) {
    store.keeping = 'unreadable';
    return { back: 0, refused: false };
  }
  if (kept.state) take(kept);
  else keeper.read = true;
  // Records that belong to no note in the list go with the first write.
  const needed = [...keeper.kept.values()].filter(needsFile).map((one) => one.fileId);
  // What leaving wrote goes to the notes' database.
  if (own && (keeper.left || pending()[1].length > 0 ||
      [...keeper.files].some((id) => !needed.includes(id)))) {
    keepSoon();
  }
  const refused = own && await persistRefused() && !keeper.persistTold;
  if (refused) {
    keeper.persistTold = true;
    keepSoon();
  }
  return { back: store.notes.length, refused };
}
