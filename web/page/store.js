'use strict';
// The student's notes: the page's one state (keeping.js keeps it in the
// browser). The view draws from it; only the functions here change it.
//
// A note: {id, source: 'typed' | 'text' | 'calculator', fileId (its file's
// bytes, while unedited), fileName ('' when typed), label (what the page
// calls it: the file's name, and the variable's of a group), index
// (which text of a calculator file), text (when typed or edited; null
// while a file's note is unedited: see isEdited),
// folder (a calculator note's own; null: the shared one), variable, model
// (a calculator note's; null: the student's choice), encoding, changed (by
// the student since it came)}. Not kept: report, the last conversion.

const store = {
  notes: [],
  current: null,  // the id of the note in the box
  files: new Map(),  // id -> {name, size, bytes}
  sharedFolder: 'main',
  groupFolders: 'own',
  groupName: '',  // as typed; '' names the group as the core does
  model: 'ti89',  // the student's choice
  removed: null,  // what Undo puts back: {notes, at, current}
  nextId: 1,
  // 'yes'; 'none': the browser keeps nothing for the page; 'other-tab';
  // 'unreadable': kept by another version
  keeping: 'yes',
  notKept: [],  // the ids of the notes the browser had no room for
  unsaved: false,  // changes not yet kept
};

function newId() {
  return store.nextId++;
}

function noteById(id) {
  return store.notes.find((note) => note.id === id) || null;
}

function currentNote() {
  return noteById(store.current);
}

// The note's file, while its text is the file's.
function fileOf(note) {
  return isEdited(note) || note.fileId === null ? null : store.files.get(note.fileId) || null;
}

function folderOf(note) {
  return note.folder !== null && store.groupFolders === 'own' ? note.folder : store.sharedFolder;
}

function modelOf(note) {
  return noteModel(note, store.model);
}

const sameName = (a, b) => a.toLowerCase() === b.toLowerCase();

// Whether another note in the folder has the name, letters in either case.
function nameTaken(name, folder, except = []) {
  return store.notes.some((note) => !except.includes(note) && folderOf(note) === folder &&
    sameName(note.variable, name));
}

// notes, or notes2, notes3, ..., the first no note in the folder has.
function freeTypedName(folder) {
  for (let n = 1; ; ++n) {
    const name = n === 1 ? 'notes' : 'notes' + n;
    if (!nameTaken(name, folder)) return name;
  }
}

function typedNote() {
  return { id: newId(), source: 'typed', fileId: null, fileName: '', label: '', index: 0, text: '',
    folder: null, variable: freeTypedName(store.sharedFolder), model: null,
    encoding: 'auto', changed: false, report: null };
}

// A new blank typed note, in the box.
function addTypedNote() {
  const note = typedNote();
  store.notes.push(note);
  store.current = note.id;
  changed();
  return note;
}

// There is always a note in the box, the first visit's empty one at least.
function startedNotes() {
  if (store.notes.length === 0) addTypedNote();
  if (!currentNote()) store.current = store.notes[0].id;
}

// The note the box shows.
function putInBox(id) {
  store.current = id;
}

// The student opens a note in the box.
function openInBox(id) {
  putInBox(id);
  changed();
}

// A change the student made to the note: its `fields`. A file's note given
// a text of its own holds it in place of its file's. Gives whether the
// note so left its file.
function editNote(note, fields) {
  const leaves = 'text' in fields && fileOf(note) !== null;
  Object.assign(note, fields);
  if (leaves) dropUnusedFiles();
  note.changed = true;
  changed();
  return leaves;
}

// The encoding the note's file is read in.
function chooseEncoding(note, encoding) {
  note.encoding = encoding;
  changed();
}

// The note's last conversion, or null: it is to be converted again.
function takeReport(note, report) {
  note.report = report;
}

// What the notes share changed: each is to be converted again.
function forgetReports() {
  for (const note of store.notes) note.report = null;
}

// The folder of the notes that keep none of their own.
function shareFolder(folder) {
  store.sharedFolder = folder;
}

// Whether the group keeps each note's own folder ('own'), or puts all in the shared one.
function chooseGroupFolders(value) {
  store.groupFolders = value;
}

function nameGroup(name) {
  store.groupName = name;
  changed();
}

// The student's choice of calculator stays among the models the core has.
function offerModels(models) {
  if (!models.some((model) => model.value === store.model)) store.model = 'ti89';
}

// What the page has now is what was kept: no edit to lose.
function nothingUnsaved() {
  store.unsaved = false;
}

// A note that was never typed in holds nothing worth keeping.
function untouched(note) {
  return note.source === 'typed' && !note.changed && note.text === '';
}

// Adds the notes made of opened files at the end, or in place of the
// unedited notes of a file of the same name, which it is read again into
// (the notes made take their place, in the list and in the box); not of
// one in `picked`, chosen with it (two folders' notes.txt), which is
// another file. Gives the first of the notes added.
function addFileNotes(made, file, picked = []) {
  store.notes = store.notes.filter((note) => !untouched(note));
  if (!noteById(store.current)) store.current = null;
  const same = store.notes.filter((note) => note.source !== 'typed' && note.fileName === file.name &&
    !picked.includes(note));
  const again = same.length > 0 && same.every((note) => !isEdited(note));
  const id = newId();
  store.files.set(id, file);
  // A calculator file's note keeps its file's folder.
  if (made.some((note) => note.folder !== null)) store.groupFolders = 'own';
  for (const note of made) note.fileId = id;
  if (again) {
    const at = store.notes.indexOf(same[0]);
    store.notes = store.notes.filter((note) => !same.includes(note));
    store.notes.splice(at, 0, ...made);
    if (same.some((note) => note.id === store.current)) store.current = made[0].id;
  } else {
    store.notes.push(...made);
  }
  dropUnusedFiles();
  changed();
  return made[0];
}

// Once files are read into notes, the box takes the first they made,
// unless the student did something else meanwhile (`overtaken`) and it
// shows a note: then it keeps that one, or the note read again in its
// place.
function boxAfterReading(first, overtaken) {
  if (first && (!overtaken || !currentNote())) store.current = first.id;
}

function fileNote(fields) {
  return { id: newId(), fileId: null, index: 0, text: null, folder: null, model: null,
    encoding: 'auto', changed: false, report: null, ...fields };
}

// Gives the note that takes its place in the list, or null.
function removeNote(id) {
  const at = store.notes.findIndex((note) => note.id === id);
  if (at < 0) return null;
  store.removed = { notes: [store.notes[at]], at, current: store.current };
  store.notes.splice(at, 1);
  const next = store.notes[Math.min(at, store.notes.length - 1)] || null;
  if (store.current === id) store.current = next ? next.id : null;
  changed();
  return next;
}

function clearAll() {
  if (store.notes.length === 0) return;
  store.removed = { notes: store.notes, at: 0, current: store.current };
  store.notes = [];
  store.current = null;
  changed();
}

// Puts the last removed notes back where they were, with their texts.
function undoRemove() {
  const removed = store.removed;
  if (!removed) return null;
  store.removed = null;
  store.notes.splice(Math.min(removed.at, store.notes.length), 0, ...removed.notes);
  store.current = removed.notes.some((note) => note.id === removed.current) ? removed.current
    : store.current ?? removed.notes[0].id;
  changed();
  return removed.notes[0];
}

// The note's parts, in its place: named from its name with the next free
// numbers, cut to stay within 8 characters.
function splitNote(note, parts) {
  const folder = folderOf(note);
  const made = [];
  let n = 0;
  for (const [index, text] of parts.entries()) {
    let name;
    do {
      ++n;
      name = note.variable.slice(0, 8 - String(n).length) + n;
    } while (nameTaken(name, folder, [note]) || made.some((part) => sameName(part.variable, name)));
    made.push({ ...note, id: newId(), text, variable: name, changed: true,
      label: note.label && note.label + ' (part ' + (index + 1) + ')', report: null });
  }
  const at = store.notes.indexOf(note);
  store.notes.splice(at, 1, ...made);
  if (store.current === note.id) store.current = made[0].id;
  dropUnusedFiles();
  changed();
  return made;
}

// A file's bytes are kept while a note shows it unedited, or one that Undo
// can put back.
function dropUnusedFiles() {
  const notes = [...store.notes, ...(store.removed ? store.removed.notes : [])];
  for (const id of store.files.keys()) {
    if (!notes.some((note) => note.fileId === id && !isEdited(note))) store.files.delete(id);
  }
}

// The notes as they were kept (their records, in the list's order), their
// files, and what they share.
function putBack(notes, files, shared) {
  store.files.clear();
  for (const { id, name, size, bytes } of files) store.files.set(id, { name, size, bytes });
  store.notes = notes.map((kept) => {
    // Its record says whether it was edited for older copies of the page.
    const note = { ...kept, report: null };
    delete note.edited;
    return note;
  });
  Object.assign(store, { current: shared.current, sharedFolder: shared.sharedFolder,
    groupFolders: shared.groupFolders, groupName: shared.groupName, nextId: shared.nextId,
    model: shared.model || store.model });
}

// Notes of another list (`notes`, with their `files`) added at the end as
// new ones; the box takes the one that was in the other's (`inBox`).
function addAfter(notes, files, inBox) {
  const fileIds = new Map();
  for (const note of notes) {
    const file = !isEdited(note) && files.get(note.fileId);
    if (file && !fileIds.has(note.fileId)) {
      fileIds.set(note.fileId, newId());
      store.files.set(fileIds.get(note.fileId), file);
    }
    const id = newId();
    if (note.id === inBox) store.current = id;
    store.notes.push({ ...note, id, fileId: fileIds.get(note.fileId) ?? null, report: null });
  }
  if (!noteById(store.current)) store.current = store.notes.length > 0 ? store.notes[0].id : null;
  store.removed = null;
}

// What a change means for keeping: kept soon, in the browser's database
// (keeping.js), where this tab keeps the notes.
function changed() {
  store.unsaved = true;
  keepSoon();
}

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The student's choice of calculator, kept with the notes.
function keepModel(value) {
  store.model = value;
  changed();
}

// Whether leaving the page now loses what the student did: notes that the
// browser had no room for, changes a tab that does not keep them made, or
// any text where nothing is kept.
function leavingLoses() {
  if (store.keeping === 'yes') return store.notKept.length > 0;
  if (store.keeping === 'other-tab') return store.unsaved;
  return store.notes.some((note) => !untouched(note));
}
