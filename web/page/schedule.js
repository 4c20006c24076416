'use strict';
// When the worker converts: the box's note, one request at a time, then
// the other notes and the group, once the key's frame is painted.

// Converts the note in the box. Answers come in the order asked, each the
// preview's lines changed since the one before.
async function updateBox() {
  const note = currentNote();
  if (!bridge.facts) return;
  if (!note) {
    showFailure('Type your notes in the box, or open files.');
    $('message').className = '';
    $('message').setAttribute('role', 'status');
    $('size').textContent = '0 of ' + withCommas(bridge.facts.limit) + ' bytes';
    drawNotes();
    return;
  }
  const failures = view.failures;
  try {
    const report = await ask(conversionOf(note, true));
    takeLines(report.preview);
    if (note === currentNote()) show(note, report); else takeReport(note, null);
  } catch (failure) {
    converterFailed(describe(note), failure, failures);
  }
}

// Whatever failed (memory ran out, say), the screen must not keep offering
// the last file: the core starts afresh for the next try. `failures`, as
// it was when the request was asked: one that the restart after another
// failure ended is not told again.
function converterFailed(what, failure, failures) {
  if (failures !== view.failures) return;
  ++view.failures;
  showFailure(what + " couldn't be converted: " + failure.message +
    '. Try a smaller file, or reload the page.');
  restartWorker();
}

// However fast the keys come, one conversion at a time: keys that come
// while one runs are taken together by the next, so the preview changes at
// most once a frame, yet a key never waits for a frame to be converted.
function scheduleUpdate() {
  if (view.converting) {
    if (!view.scheduled) {
      view.scheduled = true;
      ++bridge.busy;
      markUpdating();
    }
    return;
  }
  view.converting = true;
  whileBusy(updateBox()).finally(() => {
    view.converting = false;
    if (view.scheduled) {
      view.scheduled = false;
      --bridge.busy;
      scheduleUpdate();
    }
    scheduleNotes();
  });
}

// The notes not in the box are converted again when they or what they
// share (the folder, the model) change; then the group is made. Once the
// key's frame is painted: sending a thousand notes' files to the worker
// for the group held that frame back.
let notesWork = Promise.resolve();
function scheduleNotes() {
  notesWork = whileBusy(notesWork.then(refreshNotes).catch(() => {}));
}

async function refreshNotes() {
  for (const note of [...store.notes]) {
    if (note.report || note.id === store.current) continue;
    const report = await ask(conversionOf(note, false));
    if (store.notes.includes(note)) takeReport(note, report);
  }
  await makeGroup();
  drawNotes();
}

function groupModel() {
  return groupModelOf(store.notes, store.model);
}

const groupFiles = { worker: null, held: new Set() };  // the ids of the files the worker holds
const fileIds = new WeakMap();  // each note's file made, and its id
let lastFileId = 0;

function fileId(file) {
  if (!fileIds.has(file)) fileIds.set(file, ++lastFileId);
  return fileIds.get(file);
}

async function makeGroup() {
  const notes = store.notes.filter((note) => note.report && note.report.file);
  if (notes.length === 0) {
    view.group = { problems: [] };
    return;
  }
  const model = groupModel();
  // A key changes one note's file of a thousand, and copying them all to
  // the worker for each held the key's frame back: the worker keeps the
  // last group's files, and those it has go as their ids alone.
  if (groupFiles.worker !== bridge.worker) groupFiles.held = new Set();
  const held = groupFiles.held;
  groupFiles.worker = bridge.worker;
  groupFiles.held = new Set(notes.map((note) => fileId(note.report.file)));
  view.group = await ask({ op: 'group', model, name: store.groupName,
    notes: notes.map((note) => {
      const id = fileId(note.report.file);
      return { label: describe(note), id, file: held.has(id) ? null : note.report.file };
    }) });
  // Where each note is among those the group's clashes and free names are of.
  view.group.at = new Map(notes.map((note, index) => [note, index]));
}

// Converts the note in the box once what drawBox gave it (`drawn`) has
// painted: on a machine of two cores, a whole conversion running meanwhile
// made a long file's box and first screen show a quarter later.
function updateAfter(drawn) {
  if (drawn) whileBusy(drawn.then((came) => came && afterPaint().then(scheduleUpdate)));
  else scheduleUpdate();
}

// Resolves once the frame now due is painted; at once in a hidden page,
// which paints none.
function afterPaint() {
  if (document.hidden) return Promise.resolve();
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
}
