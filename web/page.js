'use strict';
// Shows what the user types or opens as the calculator will hold it. The
// converter (C++ compiled to WebAssembly, embedded above) runs in a worker
// (core.js), so that typing never waits for it. The page makes no request.

const $ = (id) => document.getElementById(id);
let module = null;  // the compiled core, handed to each worker
let worker = null;
let prefix = 0;  // how much of a file the core needs to decide
let file = null;  // {name, bytes} while a file's unedited text is the source
let edited = null;  // the file whose text the box holds, edited
let actions = 0;  // counts what the user did: a file read that a newer action overtook is dropped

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
function markUpdating() {
  if (open.size > 0 || scheduled) document.documentElement.dataset.updating = '';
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
  return ask({ module }).then(() => ask({ op: 'prefix' })).then((size) => { prefix = size; });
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

// A field that the error is about says so, and points to the message.
function markFields(error) {
  const folderWrong = error.includes("can't be a folder name");
  const variableWrong = error.startsWith('The variable needs a name') ||
    error.includes('gives no variable name');
  const textWrong = error.includes('is too long');
  for (const [id, wrong] of [['folder', folderWrong], ['variable', variableWrong],
    ['text', textWrong && !file], ['file', textWrong && !!file]]) {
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
    item.textContent = what + ' became ' + change.became + ': ' + change.count +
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

function chosenEncoding() {
  return ['auto', 'utf8', 'utf16', 'windows-1252', 'bytes'].indexOf($('encoding').value);
}

// What a conversion needs: of a file only its deciding prefix, since what
// follows cannot change the result.
function request() {
  return {
    op: 'convert',
    bytes: file ? file.bytes.subarray(0, prefix) : null,
    typed: file ? '' : $('text').value.normalize('NFC'),
    whole: file ? file.bytes.length : 0,
    fresh: $('preview').children.length === 0,
    encoding: chosenEncoding(),
    name: file ? file.name.normalize('NFC') : '',
    folder: $('folder').value.normalize('NFC'),
    variable: $('variable').value.normalize('NFC'),
  };
}

function show(report) {
  $('encoding-used').value = report.encoding;
  showSize(report);
  markFields(report.error);
  if (report.error) {
    showFailure(report.error, report.preview);
    return;
  }
  showPreview(report.preview);
  const message = $('message');
  const download = $('download');
  showChanges(report.changes);
  // The live region says how much changed; the list says what.
  const notes = [...report.warnings];
  if (report.changes.length > 0) {
    const times = report.changes.reduce((sum, change) => sum + change.count, 0);
    notes.push(report.changes.length + (report.changes.length === 1 ? ' character' : ' characters') +
      ' the calculator does not have ' + (times === 1 ? 'was' : 'were') + ' changed (' + times +
      (times === 1 ? ' time' : ' times') + '): see the list.');
  }
  message.className = '';
  message.setAttribute('role', 'status');
  message.textContent = notes.join('\n');
  // The link's address is made when it is about to be used, not on every
  // keystroke.
  fileBytes = report.file;
  download.href = '#';
  download.download = report.download;
  download.setAttribute('aria-disabled', 'false');
  download.removeAttribute('aria-describedby');
}

// What the text box shows of a file: its decoded text, or in bytes each
// byte as the calculator's character.
async function showFileText() {
  const shown = file;
  const text = await ask({ op: 'decoded', bytes: shown.bytes.subarray(0, prefix),
    encoding: chosenEncoding() });
  if (file === shown) $('text').value = text;
}

async function useFile(chosen) {
  if (!chosen || !worker) return;
  const ticket = ++actions;
  const bytes = new Uint8Array(await chosen.arrayBuffer());
  // Choosing the same file again, after editing it, must read it again.
  $('file').value = '';
  const previous = file || edited ? await fileVariable((file || edited).name) : 'notes';
  const variable = await fileVariable(chosen.name);
  if (ticket !== actions) return;
  file = { name: chosen.name, bytes };
  edited = null;
  // A new file is read as it was saved, whatever the last one needed.
  $('encoding').value = 'auto';
  $('encoding-row').hidden = false;
  if ($('variable').value === previous || $('variable').value === '') {
    $('variable').value = variable;
  }
  $('file-name').textContent = chosen.name;
  $('file-state').textContent = 'Showing';
  $('file-edited').hidden = true;
  $('file-chosen').hidden = false;
  update();
  await showFileText();
}

// Once the file's text is edited, the box is the source, as typed text;
// the variable keeps its name.
function editFileText() {
  ++actions;
  edited = file;
  file = null;
  $('encoding-row').hidden = true;
  $('file-state').textContent = 'Edited from';
  $('file-edited').hidden = false;
  update();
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
$('file').addEventListener('change', () => useFile($('file').files[0]));
$('encoding').addEventListener('change', () => {
  if (file) showFileText();
});
$('all-changes').addEventListener('click', () => {
  for (const item of $('changes').children) item.hidden = false;
  $('all-changes').hidden = true;
});
for (const id of ['folder', 'variable', 'encoding']) $(id).addEventListener('input', update);
$('encoding').addEventListener('change', update);
$('download').addEventListener('click', (event) => {
  if ($('download').getAttribute('aria-disabled') === 'true') event.preventDefault();
  else prepareDownload();
});
for (const type of ['pointerdown', 'focus', 'mouseenter', 'contextmenu']) {
  $('download').addEventListener(type, prepareDownload);
}
document.addEventListener('dragover', (event) => {
  if (event.dataTransfer.types.includes('Files')) event.preventDefault();
});
// Files only: text dragged within the box moves as it always does.
document.addEventListener('drop', (event) => {
  if (event.dataTransfer.files.length === 0) return;
  event.preventDefault();
  useFile(event.dataTransfer.files[0]);
});

// An older browser, or a policy that blocks WebAssembly, must not leave a
// blank and silent page.
function cannotStart() {
  showFailure("This browser can't run the page's converter (WebAssembly is missing or " +
    'blocked). Open the page in a current Firefox, Chrome, Edge or Safari, or use the ' +
    'wexal program.');
  for (const id of ['text', 'file', 'folder', 'variable', 'encoding']) $(id).disabled = true;
}

try {
  WebAssembly.compile(coreBytes()).then((compiled) => {
    module = compiled;
    return startWorker();
  }).then(update, cannotStart);
} catch (failure) {
  cannotStart();
}
