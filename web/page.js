'use strict';
// Runs the converter (C++ compiled to WebAssembly, embedded above) on what
// the user types or opens, and shows the result. The page makes no request.

const $ = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const decoder = new TextDecoder();
let module = null;  // the compiled core, instantiated again after a failure
let core = null;
let file = null;  // {name, bytes} while a file is the source
let edited = null;  // the file whose text the box holds, edited
let actions = 0;  // counts what the user did: a file read that a newer action overtook is dropped

function coreBytes() {
  const text = atob($('core').textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The core needs no system: every WASI call it might make answers "not
// supported".
const noSystem = new Proxy({}, {
  get: (_, name) => (name === 'proc_exit' ? (code) => { throw new Error('exit ' + code); } : () => 52),
});

function toBase64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

// Copies the pieces into the core's input and gives their sizes. Pointers
// are read unsigned: above 2 GiB they would be negative.
function putInput(pieces) {
  const total = pieces.reduce((sum, piece) => sum + piece.length, 0);
  let at = core.wexal_input(total) >>> 0;
  const memory = new Uint8Array(core.memory.buffer);
  for (const piece of pieces) {
    memory.set(piece, at);
    at += piece.length;
  }
  return pieces.map((piece) => piece.length);
}

function fileVariable(name) {
  const [size] = putInput([encoder.encode(name.normalize('NFC'))]);
  const length = core.wexal_file_variable(size) >>> 0;
  return decoder.decode(new Uint8Array(core.memory.buffer, core.wexal_report() >>> 0, length));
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

// Only the lines that changed are built again: a keystroke changes one,
// and laying out thousands again would make typing lag.
let shownLines = [];
function showPreview(lines) {
  const preview = $('preview');
  const rows = preview.children;
  const keys = lines.map((line) => JSON.stringify(line));
  keys.forEach((key, index) => {
    if (shownLines[index] === key) return;
    const row = previewRow(lines[index]);
    if (index < rows.length) rows[index].replaceWith(row); else preview.append(row);
  });
  while (rows.length > lines.length) rows[rows.length - 1].remove();
  shownLines = keys;
}

function update() {
  if (!core) return;
  try {
    convert();
  } catch (failure) {
    // Whatever failed (memory ran out, say), the screen must not keep
    // offering the last file: the core starts afresh for the next try.
    showFailure((file ? file.name : 'text') + " couldn't be converted: " +
      (failure instanceof RangeError ? 'out of memory' : 'the converter failed') +
      '. Try a smaller file, or reload the page.');
    core = null;
    startCore();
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

function showFailure(text) {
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
  showPreview([]);
  showChanges([]);
}

// The core has no Unicode tables: the browser gives each character's
// compatibility form (NFKC of it alone), which the core uses for one that
// has no code (ﬁ, ₂, ½). Listed as "character TAB form LF".
const formOf = new Map();  // each non-ASCII character seen, and its form
function compatibilityForms(text) {
  const forms = [];
  for (const character of new Set(text.match(/[^\0-\x7F]/gu))) {
    let form = formOf.get(character);
    if (form === undefined) {
      form = character.normalize('NFKC');
      formOf.set(character, form);
    }
    if (form !== character) forms.push(character + '\t' + form + '\n');
  }
  return encoder.encode(forms.join(''));
}

// The text the core decodes a file's bytes to, for its characters' forms.
function decodedText(bytes, encoding) {
  const [size] = putInput([bytes]);
  const length = core.wexal_decoded(encoding, size) >>> 0;
  return decoder.decode(new Uint8Array(core.memory.buffer, core.wexal_report() >>> 0, length));
}

function convert() {
  // What follows the deciding prefix cannot change the result: a huge file
  // is refused without being copied or decoded.
  const prefix = core.wexal_deciding_prefix() >>> 0;
  const encoding = ['auto', 'utf8', 'utf16', 'windows-1252', 'bytes'].indexOf($('encoding').value);
  const typed = file ? '' : $('text').value.normalize('NFC');
  const whole = file ? file.bytes : encoder.encode(typed);
  const text = whole.subarray(0, prefix);
  const forms = compatibilityForms(file ? decodedText(text, encoding) : typed.slice(0, prefix));
  const name = encoder.encode(file ? file.name.normalize('NFC') : '');
  const folder = encoder.encode($('folder').value.normalize('NFC'));
  const variable = encoder.encode($('variable').value.normalize('NFC'));
  const sizes = putInput([text, name, folder, variable, forms]);
  const size = core.wexal_convert(file ? 1 : 0, encoding, ...sizes, whole.length) >>> 0;
  const report = JSON.parse(decoder.decode(new Uint8Array(
    core.memory.buffer, core.wexal_report() >>> 0, core.wexal_report_size() >>> 0)));

  $('encoding-used').value = report.encoding;
  showSize(report);
  markFields(report.error);
  if (report.error) {
    showFailure(report.error);
    showPreview(report.preview);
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
  fileBytes = new Uint8Array(core.memory.buffer, core.wexal_file() >>> 0, size).slice();
  download.href = '#';
  download.download = report.download;
  download.setAttribute('aria-disabled', 'false');
  download.removeAttribute('aria-describedby');
}

// What the text box shows of a file: its decoded text, or in bytes each
// byte as the calculator's character.
function showFileText() {
  const encoding = ['auto', 'utf8', 'utf16', 'windows-1252', 'bytes'].indexOf($('encoding').value);
  const prefix = core.wexal_deciding_prefix() >>> 0;
  $('text').value = decodedText(file.bytes.subarray(0, prefix), encoding);
}

async function useFile(chosen) {
  if (!chosen || !core) return;
  const ticket = ++actions;
  const bytes = new Uint8Array(await chosen.arrayBuffer());
  // Choosing the same file again, after editing it, must read it again.
  $('file').value = '';
  if (ticket !== actions || !core) return;
  const previous = file || edited ? fileVariable((file || edited).name) : 'notes';
  file = { name: chosen.name, bytes };
  edited = null;
  // A new file is read as it was saved, whatever the last one needed.
  $('encoding').value = 'auto';
  $('encoding-row').hidden = false;
  if ($('variable').value === previous || $('variable').value === '') {
    $('variable').value = fileVariable(chosen.name);
  }
  $('file-name').textContent = chosen.name;
  $('file-state').textContent = 'Showing';
  $('file-edited').hidden = true;
  $('file-chosen').hidden = false;
  showFileText();
  update();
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

// However fast the keys come, the text is converted at most once a frame.
let scheduled = false;
function scheduleUpdate() {
  if (scheduled) return;
  scheduled = true;
  document.documentElement.dataset.updating = '';
  requestAnimationFrame(() => {
    scheduled = false;
    delete document.documentElement.dataset.updating;
    update();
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

function startCore() {
  return WebAssembly.instantiate(module, { wasi_snapshot_preview1: noSystem }).then((instance) => {
    core = instance.exports;
    core._initialize();
  });
}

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
    return startCore();
  }).then(update, cannotStart);
} catch (failure) {
  cannotStart();
}
