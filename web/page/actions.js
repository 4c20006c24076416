'use strict';
// What the student does: open, remove, split, add files, send, download,
// edit.

function openNote(note) {
  ++view.actions;
  openInBox(note.id);
  redraw();
  $('text').focus();
}

function removeNoteAndFocus(note) {
  ++view.actions;
  const wasInBox = note === currentNote();
  const next = removeNote(note.id);
  if (wasInBox) redraw(); else drawNotes();
  scheduleNotes();
  if (next) focusButton(next.id, 'Open'); else $('new-note').focus();
}

// A note too long for one variable becomes parts that each fit.
async function split(note) {
  ++view.actions;
  const file = fileOf(note);
  const text = file ? await ask(decodedRequest(note, file)) : note.text;
  const parts = await ask({ op: 'split', text: text.normalize('NFC') });
  if (!store.notes.includes(note)) return;
  const made = splitNote(note, parts);
  redraw();
  focusButton(made[0].id, 'Open');
}

// Each file becomes a note, each text of a calculator file one, added at
// the end. The box takes the first of them, unless the student did
// something else while they were read.
// Reading the files is part of the page's update, though no request is
// open yet.
function addFiles(list) {
  if (list.length === 0 || !bridge.facts) return;
  // A failure of the worker as they are read is told, not left waiting.
  const what = [...list].map((one) => one.name).join(', ');
  const failures = view.failures;
  whileBusy(readFiles(list).catch((failure) => converterFailed(what, failure, failures)));
}

async function readFiles(list) {
  const ticket = ++view.actions;
  view.notices = [];
  const chosen = await Promise.all([...list].map(async (one) =>
    ({ name: one.name, bytes: await bytesNeeded(one), size: one.size })));
  // Choosing the same file again, after editing it, must read it again.
  $('file').value = '';
  let first = null;
  const picked = [];
  for (const file of chosen) {
    const name = file.name.normalize('NFC');
    if (file.bytes.length < file.size) {
      // Refused by its size: no note, and the box keeps what it had.
      const refused = await ask({ op: 'convert', bytes: file.bytes, whole: file.size,
        encoding: 'auto', name, folder: 'main', variable: 'notes', model: store.model,
        preview: false });
      view.notices.push({ text: refused.error, refused: true });
      continue;
    }
    // Asked together: one wait for both.
    const both = Promise.all([
      ask({ op: 'open', bytes: looksCalculator(file.bytes) ? file.bytes : file.bytes.subarray(0, 8),
        name }),
      ask({ op: 'variable', name }),
    ]);
    // A text file opened alone takes the box, as a new note shows it: the
    // worker cuts its first screen meanwhile, rather than once the note is
    // made. (Of several, the box waits for them all.)
    if (chosen.length === 1 && !looksCalculator(file.bytes)) {
      askAhead(shownRequest({ encoding: 'auto', index: 0, source: 'text' }, file, linesOnScreen()),
        file.name);
    }
    const [opened, variable] = await both;
    view.notices.push(...opened.warnings.map((text) => ({ text })));
    const texts = opened.calculator && opened.texts.length > 0 ? opened.texts : [null];
    const made = [];
    for (const [index, text] of texts.entries()) {
      made.push(fileNote({
        source: opened.calculator ? 'calculator' : 'text',
        fileName: file.name,
        label: texts.length > 1 ? file.name + ': ' + text.folder + '\\' + text.variable : file.name,
        index,
        variable: text ? text.variable : variable,
        folder: text ? text.folder : null,
        model: opened.calculator ? opened.model : null,
      }));
    }
    const added = addFileNotes(made, file, picked);
    picked.push(...made);
    first = first || added;
  }
  boxAfterReading(first, ticket !== view.actions);
  redraw();
}

// Sends the note in the box, as its download holds it, once what the page
// shows is up to date.
async function sendNote() {
  await idle();
  const note = currentNote();
  if (!note || !note.report || !note.report.file) {
    sendStatus(note ? describe(note) + ' can\'t be sent: ' + (note.report ? note.report.error
      : 'it is not converted yet') : 'There is no note to send: type one, or open a file.', true);
    return;
  }
  await sendFiles([{ bytes: note.report.file, name: note.report.download }], modelOf(note));
}

// Sends every note that can be, as the group holds them, for the group's
// model; a clash sends nothing, and a note that can't be converted is named.
async function sendAllNotes() {
  await idle();
  if (view.group.problems.length > 0) {
    sendStatus('Nothing was sent: ' + view.group.problems.join(' '), true);
    return;
  }
  const ready = store.notes.filter((note) => note.report && note.report.file);
  const notSent = store.notes.filter((note) => !ready.includes(note)).map((note) =>
    describe(note) + ' (' + (note.report ? note.report.error : 'not converted') + ')');
  if (ready.length === 0) {
    sendStatus('No note can be sent: ' + notSent.join('; '), true);
    return;
  }
  await sendFiles(ready.map((note) => ({ bytes: note.report.file, name: note.report.download })),
    groupModel(), notSent.length > 0 ? 'Not sent: ' + notSent.join('; ') : '');
}

// The box's text as UTF-8, for any editor: named after the variable.
function prepareSaveText() {
  const text = new TextEncoder().encode($('text').value);
  $('save-text').href = 'data:text/plain;charset=utf-8;base64,' + toBase64(text);
  $('save-text').download = ($('variable').value.trim() || 'notes') + '.txt';
  return true;
}

// What the download links hand over: the file of the note in the box, as
// its last conversion made it, and the group's.
const linkFiles = {
  download: () => {
    const note = currentNote();
    return note && note.report && !note.report.error ? note.report.file : null;
  },
  'download-group': () => (groupReady() ? view.group.file : null),
};
const linkMadeOf = new Map();  // each link's address, by the file it was made of

// The link's address is made of its file when it is about to be used, not
// on every keystroke; and only once the page is up to date: midway, the
// box's note may have no conversion yet (a folder just typed) or that of
// its text before the last key, and the group be of older ones. Gives
// whether the link now hands over its file.
function prepareLink(id) {
  const file = upToDate() ? linkFiles[id]() : null;
  if (!file) return false;
  const link = $(id);
  if (linkMadeOf.get(id) !== file || !link.href.startsWith('data:')) {
    link.href = 'data:application/octet-stream;base64,' + toBase64(file);
    linkMadeOf.set(id, file);
  }
  return true;
}

// A link used as the page updates hands over its file once the update
// has ended.
function useLinkLater(event) {
  event.preventDefault();
  const link = event.currentTarget;
  idle().then(() => {
    if (link.getAttribute('aria-disabled') !== 'true' && prepareLink(link.id)) link.click();
  });
}

// A change to the note in the box, by the student: its `fields`; `then`
// draws what else it changed, told whether the note left its file.
function edited(fields, then = () => {}) {
  ++view.actions;
  view.notices = [];
  const note = currentNote() || addTypedNote();
  then(note, editNote(note, fields));
  scheduleUpdate();
}

// A change that every note sharing it takes: all are converted again.
function sharedChange(change) {
  ++view.actions;
  change();
  forgetReports();
  changed();
  updateAfter(drawBox());
}
