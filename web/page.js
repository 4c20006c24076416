'use strict';
// Shows what the user types or opens as the calculator will hold it. The
// converter (C++ compiled to WebAssembly, embedded above) runs in a worker
// (core.js), so that typing never waits for it. The page makes no request.

const $ = (id) => document.getElementById(id);
let module = null;  // the compiled core, handed to each worker
let worker = null;
let prefix = 0;  // how much of a file the core needs to decide
let largest = 0;  // the largest text file the core takes
// {name, bytes, index, calculator} while a file's unedited text is the
// source: `index`, which text of a calculator file.
let file = null;
let edited = null;  // the file whose text the box holds, edited
let actions = 0;  // counts what the user did: a file read that a newer action overtook is dropped
// The notes opened from files, each a variable: {label, file, edited, text
// (once edited), variable, ownFolder (a calculator file's), encoding,
// report (of its last conversion)}. The box holds notes[current].
let notes = [];
let current = -1;
let sharedFolder = 'main';  // the folder field's, for the notes without their own
let openWarnings = [];  // what opening the files left out

function coreBytes() {
  const text = atob($('core').textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

// Requests to the worker, answered by id. While any is open, or a
// conversion is scheduled, the page is marked as updating.
const open = new Map();
let nextId = 0;
let scheduled = false;
let pendingNotes = 0;
function markUpdating() {
  if (open.size > 0 || scheduled || pendingNotes > 0) document.documentElement.dataset.updating = '';
  else delete document.documentElement.dataset.updating;
}

function ask(request) {
  return new Promise((resolve, reject) => {
    const id = ++nextId;
    open.set(id, { resolve, reject });
    markUpdating();
    worker.postMessage({ ...request, id });
  });
}

function answered({ data }) {
  const request = open.get(data.id);
  if (!request) return;
  open.delete(data.id);
  if (data.failed) request.reject(new Error(data.failed)); else request.resolve(data.result);
  markUpdating();
}

function startWorker() {
  const source = new Blob([$('core-script').textContent], { type: 'text/javascript' });
  worker = new Worker(URL.createObjectURL(source));
  worker.onmessage = answered;
  return ask({ module }).then(() => ask({ op: 'prefix' })).then((size) => { prefix = size; })
    .then(() => ask({ op: 'largest' })).then((size) => { largest = size; });
}

// After a failure the worker is ended, and every request still open with it.
function restartWorker() {
  worker.terminate();
  for (const request of open.values()) request.reject(new Error('the converter failed'));
  open.clear();
  markUpdating();
  return startWorker();
}

function fileVariable(name) {
  return ask({ op: 'variable', name });
}

const modelValues = ['ti89', 'ti92p', 'v200', 'ti92'];  // as the core numbers them
function chosenModel() {
  return modelValues.indexOf($('model').value);
}

function keepsOwnFolder(note) {
  return !!note && note.ownFolder !== null && $('group-folders').value === 'own';
}

function folderOf(note) {
  return keepsOwnFolder(note) ? note.ownFolder : sharedFolder;
}

function previewRow(line) {
  const row = document.createElement('div');
  row.className = 'line';
  for (const [text, changed] of line.parts) {
    const part = document.createElement(changed ? 'mark' : 'span');
    part.textContent = text;
    row.append(part);
    if (changed) {
      part.title = 'changed: the calculator has no such character';
      // Said by a screen reader, not shown.
      const said = document.createElement('span');
      said.className = 'said';
      said.textContent = ' (changed) ';
      row.append(said);
    }
  }
  if (line.flag) {
    row.classList.add('flagged');
    const flag = document.createElement('span');
    flag.className = 'flag';
    flag.textContent = 'this line ' + line.flag;
    row.append(flag);
  }
  return row;
}

// The worker sends only the lines that changed since the last preview.
function showPreview({ count, changed }) {
  const preview = $('preview');
  const rows = preview.children;
  for (const [index, line] of changed) {
    const row = previewRow(line);
    if (index < rows.length) rows[index].replaceWith(row); else preview.append(row);
  }
  while (rows.length > count) rows[rows.length - 1].remove();
}

// Answers come in the order asked, each the preview's lines changed since
// the one before: every one is shown, the last one last.
let failures = 0;
async function update() {
  if (!worker || !prefix) return;
  const failed = failures;
  try {
    show(await ask(request()));
  } catch (failure) {
    if (failed !== failures) return;  // the same failure, told once
    ++failures;
    // Whatever failed (memory ran out, say), the screen must not keep
    // offering the last file: the core starts afresh for the next try.
    showFailure((file ? file.name : 'text') + " couldn't be converted: " + failure.message +
      '. Try a smaller file, or reload the page.');
    restartWorker();
  }
}

const limit = 65533;  // the largest body a text variable holds

function showSize(report) {
  const meter = $('size');
  meter.textContent = (report.sizeAtLeast ? 'more than ' : '') +
    report.size.toLocaleString('en-US') + ' of ' + limit.toLocaleString('en-US') + ' bytes';
  meter.classList.toggle('over', report.size > limit);
}

// The field that the error is about says so, and points to the message:
// the input is the file while its text is unedited, else the text box.
function markFields(field) {
  for (const [id, wrong] of [['folder', field === 'folder'], ['variable', field === 'variable'],
    ['text', field === 'input' && !file], ['file', field === 'input' && !!file]]) {
    if (wrong) {
      $(id).setAttribute('aria-invalid', 'true');
      $(id).setAttribute('aria-describedby', 'message');
    } else {
      $(id).removeAttribute('aria-invalid');
      $(id).removeAttribute('aria-describedby');
    }
  }
}

const changesShown = 8;  // the rest wait behind one button, so the list stays short

let shownChanges = '[]';
function showChanges(changes) {
  const key = JSON.stringify(changes);
  if (key === shownChanges) return;
  shownChanges = key;
  const list = $('changes');
  list.replaceChildren();
  $('changes-section').hidden = changes.length === 0;
  changes.forEach((change, index) => {
    const item = document.createElement('li');
    const what = change.shown ? change.shown + ' (' + change.code + ')' : change.code;
    const lines = change.lines.join(', ') + (change.count > change.lines.length ? ', …' : '');
    // A character that shows nothing (a soft hyphen, a zero-width space) is dropped.
    const fate = change.became === '' ? ' was dropped' : ' became ' + change.became;
    item.textContent = what + fate + ': ' + change.count +
      (change.count === 1 ? ' time, line ' : ' times, lines ') + lines;
    item.hidden = index >= changesShown;
    list.append(item);
  });
  const more = $('all-changes');
  more.hidden = changes.length <= changesShown;
  more.textContent = 'Show all ' + changes.length + ' changed characters';
  more.setAttribute('aria-expanded', 'false');
}

let fileBytes = null;  // the file the link downloads, until its address is made
function prepareDownload() {
  if (!fileBytes) return;
  $('download').href = 'data:application/octet-stream;base64,' + toBase64(fileBytes);
  fileBytes = null;
}

// No file can be made: the message says why. The preview stays when the
// core still made it (a name is wrong); a failure of the core clears it.
function showFailure(text, preview = { count: 0, changed: [] }) {
  fileBytes = null;
  const message = $('message');
  message.className = 'error';
  message.setAttribute('role', 'alert');
  message.textContent = text;
  const download = $('download');
  download.removeAttribute('href');
  download.removeAttribute('download');
  download.setAttribute('aria-disabled', 'true');
  download.setAttribute('aria-describedby', 'message');
  showPreview(preview);
  showChanges([]);
}

const encodingValues = ['auto', 'utf8', 'utf16', 'windows-1252', 'bytes'];  // as the core numbers them
function chosenEncoding() {
  return encodingValues.indexOf($('encoding').value);
}

// What a conversion needs: the file while its text is unedited (`source`),
// else the typed text.
function conversion(source, typed, encoding, folder, variable) {
  return {
    op: 'convert',
    bytes: source ? source.bytes : null,
    typed: source ? '' : typed.normalize('NFC'),
    whole: source ? source.size : 0,
    encoding,
    name: source ? source.name.normalize('NFC') : '',
    folder: folder.normalize('NFC'),
    variable: variable.normalize('NFC'),
    model: chosenModel(),
    index: source ? source.index : 0,
    calculator: !!(source && source.calculator),
  };
}

// The box's, its preview lines sent as they change.
function request() {
  return { ...conversion(file, $('text').value, chosenEncoding(), $('folder').value,
    $('variable').value), fresh: $('preview').children.length === 0 };
}

// A note's that is not in the box, whose lines are not shown.
function noteRequest(note) {
  return { ...conversion(note.edited ? null : note.file, note.text || '', note.encoding,
    folderOf(note), note.variable), preview: false };
}

function show(report) {
  if (current >= 0) {
    notes[current].report = report;
    scheduleNotes(false);
  }
  $('encoding-used').value = report.encoding;
  showSize(report);
  markFields(report.field);
  if (report.error) {
    showFailure(report.error, report.preview);
    return;
  }
  showPreview(report.preview);
  const message = $('message');
  const download = $('download');
  showChanges(report.changes);
  // The live region says how much changed; the list says what.
  const said = [...openWarnings, ...report.warnings];
  if (report.changes.length > 0) {
    const times = report.changes.reduce((sum, change) => sum + change.count, 0);
    said.push(report.changes.length + (report.changes.length === 1 ? ' character' : ' characters') +
      ' the calculator does not have ' + (times === 1 ? 'was' : 'were') + ' changed (' + times +
      (times === 1 ? ' time' : ' times') + '): see the list.');
  }
  message.className = '';
  message.setAttribute('role', 'status');
  message.textContent = said.join('\n');
  // The link's address is made when it is about to be used, not on every
  // keystroke.
  fileBytes = report.file;
  download.href = '#';
  download.download = report.download;
  download.setAttribute('aria-disabled', 'false');
  download.removeAttribute('aria-describedby');
}

// What the text box shows of a file: its decoded text, or in bytes each
// byte as the calculator's character; of a calculator file, its text.
async function showFileText() {
  const shown = file;
  // A file refused by its size shows none of its text.
  const text = !shown.calculator && shown.size > largest ? ''
    : await ask({ op: 'decoded', bytes: shown.bytes, encoding: chosenEncoding(),
      name: shown.name.normalize('NFC'), index: shown.index });
  if (file === shown) $('text').value = text;
}

function showSource() {
  const source = file || edited;
  $('file-chosen').hidden = !source;
  if (!source) return;
  $('file-name').textContent = source.name;
  $('file-state').textContent = file ? 'Showing' : 'Edited from';
  $('file-edited').hidden = !!file;
  $('encoding-row').hidden = !file;
  $('encoding').disabled = !!(file && file.calculator);
}

// The note in the box is kept as it stands, and another put in its place.
function storeCurrent() {
  if (current < 0) return;
  const note = notes[current];
  note.edited = !file;
  note.text = file ? null : $('text').value;
  note.variable = $('variable').value;
  note.encoding = chosenEncoding();
}

function openNote(index) {
  storeCurrent();
  ++actions;
  current = index;
  const note = notes[index];
  file = note.edited ? null : note.file;
  edited = note.edited ? note.file : null;
  $('variable').value = note.variable;
  $('folder').value = folderOf(note);
  $('encoding').value = encodingValues[note.encoding];
  showSource();
  if (note.edited) $('text').value = note.text;
  update();
  if (file) showFileText();
  showNotes();
}

// Files that start as calculator files do are read whole.
function looksCalculator(bytes) {
  return bytes.length >= 4 && String.fromCharCode(...bytes.subarray(0, 4)) === '**TI';
}

// What the core ever needs of a file: a calculator file whole, of a text
// file its deciding prefix, since what follows cannot change the result. A
// huge text file is never read whole.
async function bytesNeeded(one) {
  const start = new Uint8Array(await one.slice(0, 4).arrayBuffer());
  return new Uint8Array(await (looksCalculator(start) ? one : one.slice(0, prefix)).arrayBuffer());
}

// Each file becomes a note, each text of a calculator file one.
async function notesOf(chosen) {
  const made = [];
  const warnings = [];
  let model = null;
  for (const { name, bytes, size } of chosen) {
    const opened = await ask({ op: 'open', bytes: looksCalculator(bytes) ? bytes : bytes.subarray(0, 8),
      name: name.normalize('NFC') });
    warnings.push(...opened.warnings);
    const texts = opened.calculator && opened.texts.length > 0 ? opened.texts : [null];
    if (opened.calculator) model = model || opened.model;
    for (const [index, text] of texts.entries()) {
      made.push({
        label: texts.length > 1 ? name + ': ' + text.folder + '\\' + text.variable : name,
        file: { name, bytes, size, index, calculator: opened.calculator },
        edited: false,
        text: null,
        variable: text ? text.variable : await fileVariable(name),
        ownFolder: text ? text.folder : null,
        encoding: 0,
        report: null,
      });
    }
  }
  return { made, warnings, model };
}

async function useFiles(list) {
  if (list.length === 0 || !worker) return;
  const ticket = ++actions;
  const chosen = await Promise.all([...list].map(async (one) =>
    ({ name: one.name, bytes: await bytesNeeded(one), size: one.size })));
  // Choosing the same file again, after editing it, must read it again.
  $('file').value = '';
  const previous = file || edited ? await fileVariable((file || edited).name) : 'notes';
  const { made, warnings, model } = await notesOf(chosen);
  if (ticket !== actions) return;
  // One text file keeps a variable name typed for it.
  if (made.length === 1 && !made[0].file.calculator && $('variable').value !== previous &&
    $('variable').value !== '') {
    made[0].variable = $('variable').value;
  }
  current = -1;
  notes = made;
  openWarnings = warnings;
  // A calculator file's folder and model are the file's.
  if (model) {
    $('model').value = model;
    $('group-folders').value = 'own';
  }
  openNote(0);
}

// Once the file's text is edited, the box is the source, as typed text;
// the variable keeps its name.
function editFileText() {
  ++actions;
  edited = file;
  file = null;
  showSource();
  update();
}

function removeNote(index) {
  notes.splice(index, 1);
  if (index < current) {
    --current;
  } else if (index === current) {
    current = -1;
    if (notes.length > 0) {
      openNote(Math.min(index, notes.length - 1));
      return;
    }
    file = null;
    edited = null;
    openWarnings = [];
    $('text').value = '';
    showSource();
    update();
  }
  showNotes();
  scheduleNotes(false);
}

// The list of notes, and the group file of them all. The notes not in the
// box are converted again only when what they share changes (the folder,
// the model).
let notesWork = Promise.resolve();
function scheduleNotes(all) {
  if (notes.length < 2) {
    showNotes();
    return;
  }
  ++pendingNotes;
  markUpdating();
  notesWork = notesWork.then(() => refreshNotes(all)).catch(() => {}).finally(() => {
    --pendingNotes;
    markUpdating();
  });
}

async function refreshNotes(all) {
  for (const note of [...notes]) {
    if (note !== notes[current] && (all || !note.report)) note.report = await ask(noteRequest(note));
  }
  showNotes();
  await makeGroup();
}

function noteItem(note, index) {
  const item = document.createElement('li');
  item.classList.toggle('current', index === current);
  const report = note.report || { error: '', size: 0 };
  const name = document.createElement('span');
  name.className = 'note-name';
  name.textContent = folderOf(note) + '\\' + (index === current ? $('variable').value : note.variable);
  const from = document.createElement('span');
  from.textContent = 'from ' + note.label + (note.edited || (index === current && !file) ? ', edited' : '');
  const size = document.createElement('span');
  size.textContent = report.size.toLocaleString('en-US') + ' bytes';
  item.append(name, from, size);
  for (const [text, action] of [['Open', () => openNote(index)], ['Remove', () => removeNote(index)]]) {
    if (text === 'Open' && index === current) continue;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = text;
    button.setAttribute('aria-label', text + ' ' + note.label);
    button.addEventListener('click', action);
    item.append(button);
  }
  if (report.error) {
    const error = document.createElement('span');
    error.className = 'note-error';
    error.textContent = report.error;
    item.append(error);
  }
  return item;
}

function showNotes() {
  $('notes-section').hidden = notes.length < 2;
  $('notes').replaceChildren(...notes.map(noteItem));
}

let groupBytes = null;  // the group file the link downloads, until its address is made
function disableGroup(reason) {
  groupBytes = null;
  const link = $('download-group');
  link.removeAttribute('href');
  link.removeAttribute('download');
  link.setAttribute('aria-disabled', 'true');
  $('notes-message').className = reason ? 'error' : '';
  $('notes-message').textContent = [...openWarnings, reason].filter(Boolean).join('\n');
}

async function makeGroup() {
  const failing = notes.filter((note) => !note.report || note.report.error).length;
  if (failing > 0) {
    disableGroup(failing + (failing === 1 ? ' note has a problem' : ' notes have a problem') +
      ', shown on its line: fix or remove it to make the group file');
    return;
  }
  const made = await ask({ op: 'group', model: chosenModel(),
    notes: notes.map((note) => ({ label: note.label, file: note.report.file })) });
  if (made.error) {
    disableGroup(made.error);
    return;
  }
  disableGroup('');
  groupBytes = made.file;
  const link = $('download-group');
  link.href = '#';
  link.download = made.download;
  link.setAttribute('aria-disabled', 'false');
}

function prepareGroup() {
  if (!groupBytes) return;
  $('download-group').href = 'data:application/octet-stream;base64,' + toBase64(groupBytes);
  groupBytes = null;
}

// The box's text as UTF-8, for any editor: named after the variable.
function prepareSaveText() {
  const text = new TextEncoder().encode($('text').value);
  $('save-text').href = 'data:text/plain;charset=utf-8;base64,' + toBase64(text);
  $('save-text').download = ($('variable').value.trim() || 'notes') + '.txt';
}

// However fast the keys come, one conversion at a time: keys that come
// while one runs are taken together by the next, so the preview changes at
// most once a frame, yet a key never waits for a frame to be converted.
let converting = false;
function scheduleUpdate() {
  if (converting) {
    scheduled = true;
    markUpdating();
    return;
  }
  converting = true;
  update().finally(() => {
    converting = false;
    if (scheduled) {
      scheduled = false;
      scheduleUpdate();
    }
    markUpdating();
  });
}

$('text').addEventListener('input', () => (file ? editFileText() : scheduleUpdate()));
$('file').addEventListener('change', () => useFiles($('file').files));
$('encoding').addEventListener('change', () => {
  if (file) showFileText();
});
$('all-changes').addEventListener('click', () => {
  for (const item of $('changes').children) item.hidden = false;
  $('all-changes').hidden = true;
});
for (const id of ['variable', 'encoding']) $(id).addEventListener('input', update);
$('encoding').addEventListener('change', update);
// The folder field is the note's own folder where it keeps one, else the
// one that the other notes share, whose change they all take.
$('folder').addEventListener('input', () => {
  const note = notes[current];
  const own = keepsOwnFolder(note);
  if (own) note.ownFolder = $('folder').value; else sharedFolder = $('folder').value;
  update();
  scheduleNotes(!own);
});
$('group-folders').addEventListener('change', () => {
  $('folder').value = folderOf(notes[current]);
  update();
  scheduleNotes(true);
});
$('model').addEventListener('change', () => {
  try {
    localStorage.setItem('wexal-model', $('model').value);
  } catch (blocked) {
    // Storage may be off for this page: the choice then lasts this visit.
  }
  update();
  scheduleNotes(true);
});
try {
  const kept = localStorage.getItem('wexal-model');
  if (modelValues.includes(kept)) $('model').value = kept;
} catch (blocked) {
  // As above.
}
const links = [['download', prepareDownload], ['download-group', prepareGroup],
  ['save-text', prepareSaveText]];
for (const [id, prepare] of links) {
  $(id).addEventListener('click', (event) => {
    if ($(id).getAttribute('aria-disabled') === 'true') event.preventDefault();
    else prepare();
  });
  for (const type of ['pointerdown', 'focus', 'mouseenter', 'contextmenu']) {
    $(id).addEventListener(type, prepare);
  }
}
document.addEventListener('dragover', (event) => {
  if (event.dataTransfer.types.includes('Files')) event.preventDefault();
});
// Files only: text dragged within the box moves as it always does.
document.addEventListener('drop', (event) => {
  if (event.dataTransfer.files.length === 0) return;
  event.preventDefault();
  useFiles(event.dataTransfer.files);
});

// An older browser, or a policy that blocks WebAssembly, must not leave a
// blank and silent page.
function cannotStart() {
  showFailure("This browser can't run the page's converter (WebAssembly is missing or " +
    'blocked). Open the page in a current Firefox, Chrome, Edge or Safari, or use the ' +
    'wexal program.');
  for (const id of ['text', 'file', 'folder', 'variable', 'encoding', 'model']) $(id).disabled = true;
}

try {
  WebAssembly.compile(coreBytes()).then((compiled) => {
    module = compiled;
    return startWorker();
  }).then(update, cannotStart);
} catch (failure) {
  cannotStart();
}
