'use strict';
// Draws the notes in the store: the box, the names, the preview of the note
// in the box as the calculator will hold it, and the list of every note
// with its problems and the group file. Each change the student makes goes
// to the store, and the view draws again from it.

const view = {
  actions: 0,  // counts what the student did: a file read that a newer action overtook moves nothing
  notices: [],  // said until the student's next action: notes that came back, files left out
  refused: false,  // a file among the notices was refused: they are an error
  failures: 0,
  converting: false,
  scheduled: false,
  fileBytes: null,  // the file the download link gives, until its address is made
  groupBytes: null,
  group: { problems: [] },  // the last group made
  shownChanges: '[]',
  boxes: 0,  // counts drawBox's calls: a file's text that comes late fills only its own
  drawn: false,  // the box shows a note: before, what is typed in it is no note's yet
};

const modelName = (value) => bridge.facts.models.find((model) => model.value === value).name;

// What the page calls a note in its messages.
function describe(note) {
  return note.label || note.variable + ' (typed)';
}

function fileOf(note) {
  return note.edited || note.fileId === null ? null : store.files.get(note.fileId) || null;
}

// What a conversion of the note needs: its file while its text is
// unedited, else its text, as typed.
function conversionOf(note, shown) {
  const file = fileOf(note);
  return {
    op: 'convert',
    bytes: file ? file.bytes : null,
    typed: file ? '' : (note.text || '').normalize('NFC'),
    whole: file ? file.size : 0,
    encoding: note.encoding,
    fallback: languageCodePage(),
    // Of an edited file's note too: its variable's name may be the file's, cut.
    name: (file ? file.name : note.fileName).normalize('NFC'),
    folder: folderOf(note).normalize('NFC'),
    variable: note.variable.normalize('NFC'),
    model: modelOf(note),
    index: note.index,
    calculator: note.source === 'calculator' && !!file,
    preview: shown,
  };
}

// The ANSI code page of the student's language, as Windows takes it: of
// the first of the browser's languages that the core's table names, by its
// full tag or else its first part.
function languageCodePage() {
  for (const tag of navigator.languages || [navigator.language]) {
    for (const key of [tag.toLowerCase(), tag.toLowerCase().split('-')[0]]) {
      const found = bridge.facts.languages.find(([language]) => language === key);
      if (found) return found[1];
    }
  }
  return 'windows-1252';
}

// The text a file's note shows in the box.
function decodedRequest(note, file) {
  return { op: 'decoded', bytes: file.bytes, encoding: note.encoding, fallback: languageCodePage(),
    name: file.name.normalize('NFC'), index: note.index, calculator: note.source === 'calculator' };
}

// A preview line, from its JSON text as the worker sends it.
function previewRow(text) {
  const line = JSON.parse(text);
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

// The preview's lines, all of them, and the rows drawn for those on
// screen: a long note has thousands, and building them all made opening it
// slow. On paper every line is drawn.
const preview = {
  // The lines of the last conversion of the note in the box, as the core
  // keeps them: it sends only those that changed since. Every answer
  // changes them, shown or not, so that the next one changes the right
  // lines.
  lines: [],
  shown: [],  // the lines on screen: those, a first screen's, or none
  drawn: new Map(),  // index: { line, row }
  all: false,  // printing
  scheduled: false,
};

function takeLines({ count, changed }) {
  for (const [index, line] of changed) preview.lines[index] = line;
  preview.lines.length = count;
}

function showPreview(lines) {
  preview.shown = lines;
  drawPreview();
}

// How many of the preview's lines a screen holds.
function linesOnScreen() {
  return Math.ceil(window.innerHeight / parseFloat(getComputedStyle($('preview')).lineHeight)) + 1;
}

function clearPreview() {
  showPreview([]);
}

// Lines are one row each on screen (not wrapped), all of one height: which
// are in view follows from where the preview is, in its own scroll and the
// window's. A screen's worth either side is drawn too, so a scroll finds
// its lines already there.
function linesInView(count) {
  if (preview.all || count === 0) return [0, count];
  const box = $('preview');
  const style = getComputedStyle(box);
  const height = parseFloat(style.lineHeight);
  const first = box.getBoundingClientRect();
  const origin = first.top + box.clientTop + parseFloat(style.paddingTop) - box.scrollTop;
  const top = Math.max(first.top, 0) - window.innerHeight;
  const bottom = Math.min(first.bottom, window.innerHeight) + window.innerHeight;
  const clamp = (index) => Math.min(count, Math.max(0, index));
  const from = clamp(Math.floor((top - origin) / height));
  return [from, Math.max(from, clamp(Math.ceil((bottom - origin) / height)))];
}

function drawPreview() {
  preview.scheduled = false;
  const box = $('preview');
  const { shown: lines, drawn } = preview;
  const [from, to] = linesInView(lines.length);
  const rows = [];
  for (let index = from; index < to; ++index) {
    let one = drawn.get(index);
    if (!one || one.line !== lines[index]) {
      one = { line: lines[index], row: previewRow(lines[index]) };
      drawn.set(index, one);
    }
    rows.push(one.row);
  }
  for (const index of drawn.keys()) {
    if (index < from || index >= to) drawn.delete(index);
  }
  // Two gaps stand for the lines not drawn, so the scroll stays true.
  if (!box.firstElementChild) box.append(gap(), gap());
  const [above, below] = [box.firstElementChild, box.lastElementChild];
  above.style.height = preview.all ? '' : from + 'lh';
  below.style.height = preview.all ? '' : lines.length - to + 'lh';
  let at = above.nextElementSibling;
  for (const row of rows) {
    if (at === row) at = at.nextElementSibling; else box.insertBefore(row, at);
  }
  while (at !== below) {
    const next = at.nextElementSibling;
    at.remove();
    at = next;
  }
  drawNearby();
}

const wide = matchMedia('(min-width: 1000px)');  // the preview stands beside the box

// The preview's lines around the cursor, under the box, where the whole
// preview is out of sight below it.
function drawNearby() {
  const nearby = $('nearby');
  const lines = preview.shown;
  if (wide.matches || lines.length === 0) {
    nearby.replaceChildren();
    return;
  }
  const box = $('text');
  let line = 0;
  for (let at = box.value.indexOf('\n'); at >= 0 && at < box.selectionStart;
    at = box.value.indexOf('\n', at + 1)) ++line;
  line = Math.min(line, lines.length - 1);
  const from = Math.max(0, Math.min(line - 1, lines.length - 3));
  const rows = [];
  for (let index = from; index < Math.min(lines.length, from + 3); ++index) {
    const row = previewRow(lines[index]);
    row.classList.toggle('cursor', index === line);
    rows.push(row);
  }
  nearby.replaceChildren(...rows);
}

function gap() {
  const element = document.createElement('div');
  element.className = 'gap';
  return element;
}

function schedulePreview() {
  if (preview.scheduled) return;
  preview.scheduled = true;
  requestAnimationFrame(drawPreview);
}

function printing(whether) {
  preview.all = whether;
  drawPreview();
}

// 65533 as "65,533", as the core writes it. Not by toLocaleString, whose
// first call loads the browser's number formats: 9 ms on the way to the
// first key's preview (40 ms at a quarter of the CPU).
function withCommas(number) {
  return String(number).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

function showSize(report) {
  const meter = $('size');
  const limit = bridge.facts.limit;
  meter.textContent = (report.sizeAtLeast ? 'more than ' : '') +
    withCommas(report.size) + ' of ' + withCommas(limit) + ' bytes' + cableSizeNote(report.size);
  meter.classList.toggle('over', report.size > limit);
}

// The field that the error is about says so, and points to the message:
// the input is the file while its text is unedited, else the text box.
function markFields(field, fromFile) {
  for (const [id, wrong] of [['folder', field === 'folder'], ['variable', field === 'variable'],
    ['text', field === 'input' && !fromFile], ['file', field === 'input' && fromFile]]) {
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

function showChanges(changes) {
  const key = JSON.stringify(changes);
  if (key === view.shownChanges) return;
  view.shownChanges = key;
  const list = $('changes');
  list.replaceChildren();
  $('changes-section').hidden = changes.length === 0;
  changes.forEach((change, index) => {
    const item = document.createElement('li');
    item.tabIndex = -1;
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

function disableLink(id) {
  const link = $(id);
  link.removeAttribute('href');
  link.removeAttribute('download');
  link.setAttribute('aria-disabled', 'true');
}

// No file can be made: the message says why. The preview stays when the
// core still made it (a name is wrong); a failure of the core clears it.
function showFailure(text, lines = []) {
  view.fileBytes = null;
  const message = $('message');
  message.className = 'error';
  message.setAttribute('role', 'alert');
  message.textContent = text;
  disableLink('download');
  $('download').setAttribute('aria-describedby', 'message');
  showPreview(lines);
  showChanges([]);
  for (const id of ['use-suggested', 'use-suggested-folder']) $(id).hidden = true;
}

// What the page says of keeping the notes, when they are not kept.
function keepingNotice() {
  if (store.keeping === 'yes' && store.notKept.length > 0) {
    const notKept = store.notKept.map(noteById).filter(Boolean);
    return 'Not kept in this browser, which has no room left for ' +
      (notKept.length === 1 ? 'it: ' : 'them: ') + namesOf(notKept) + ': save ' +
      (notKept.length === 1 ? 'it' : 'them') + ' before you leave the page, or remove notes ' +
      'to make room.';
  }
  return {
    none: 'Your notes are not being kept in this browser (it does not let this page keep ' +
      'data): save them before you leave the page.',
    'other-tab': 'Your notes are open in another tab of this page: this tab shows them as ' +
      'they were kept, and keeps none of its changes.',
    unreadable: 'Notes kept by another version of this page can\'t be read here: they are ' +
      'left as they are, and this visit keeps nothing.',
  }[store.keeping] || '';
}

// Why #model shows what the student did not choose.
function modelNotice(note) {
  if (!note.model || note.model === store.model) return '';
  return describe(note) + ' is written for the ' + modelName(note.model) + ', as its file is; ' +
    'your choice, the ' + modelName(store.model) + ', applies to typed notes and text files.';
}

function showSuggestion(id, name) {
  $(id).hidden = !name;
  $(id).textContent = 'Use ' + name;
  $(id).dataset.name = name;
}

function show(note, report) {
  note.report = report;
  $('encoding-used').value = report.encoding;
  showSize(report);
  markFields(report.field, !!fileOf(note));
  const said = [keepingNotice(), ...view.notices, modelNotice(note)].filter(Boolean);
  if (report.error) {
    showFailure([...said, report.error].join('\n'), preview.lines);
    showSuggestion('use-suggested-folder', report.suggestedFolder);
    drawNotes();
    return;
  }
  showPreview(preview.lines);
  showChanges(report.changes);
  showSuggestion('use-suggested', report.suggestedVariable);
  showSuggestion('use-suggested-folder', report.suggestedFolder);
  said.push(...report.warnings);
  // The live region says how much changed; the list says what.
  if (report.changes.length > 0) {
    const times = report.changes.reduce((sum, change) => sum + change.count, 0);
    said.push(report.changes.length + (report.changes.length === 1 ? ' character' : ' characters') +
      ' the calculator does not have ' + (times === 1 ? 'was' : 'were') + ' changed (' + times +
      (times === 1 ? ' time' : ' times') + '): see the list.');
  }
  const message = $('message');
  message.className = view.refused ? 'error' : '';
  message.setAttribute('role', view.refused ? 'alert' : 'status');
  message.textContent = said.join('\n');
  // The link's address is made when it is about to be used, not on every
  // keystroke.
  view.fileBytes = report.file;
  const download = $('download');
  download.href = '#';
  download.download = report.download;
  download.setAttribute('aria-disabled', 'false');
  download.removeAttribute('aria-describedby');
  drawNotes();
}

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
    if (note === currentNote()) show(note, report); else note.report = null;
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
    if (store.notes.includes(note)) note.report = report;
  }
  await makeGroup();
  drawNotes();
}

// The group is written for the model its notes share; where they differ,
// for the student's choice.
function groupModel() {
  const models = new Set(store.notes.map(modelOf));
  return models.size === 1 ? [...models][0] : store.model;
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
  view.groupBytes = null;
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

// "a.txt, b.txt and c.txt"
function namesOf(notes) {
  const names = notes.map(describe);
  return names.length < 2 ? names.join('')
    : names.slice(0, -1).join(', ') + ' and ' + names[names.length - 1];
}

// Every kind of problem the notes have, at once.
function problems() {
  const reported = store.notes.filter((note) => note.report);
  const tooLong = reported.filter((note) => note.report.tooLong);
  const badName = reported.filter((note) => ['variable', 'folder'].includes(note.report.field) ||
    note.report.suggestedVariable || note.report.suggestedFolder);
  const other = reported.filter((note) => note.report.error && !tooLong.includes(note) &&
    !badName.includes(note));
  const lines = [];
  if (tooLong.length > 0) {
    lines.push('Too long for one variable: ' + namesOf(tooLong) +
      ': split or shorten ' + (tooLong.length === 1 ? 'it' : 'each'));
  }
  if (badName.length > 0) {
    lines.push('No name, or a name the calculator refuses: ' + namesOf(badName) +
      ': see ' + (badName.length === 1 ? 'its line' : 'their lines'));
  }
  if (other.length > 0) {
    lines.push("Can't be made into a variable: " + namesOf(other) + ': see ' +
      (other.length === 1 ? 'its line' : 'their lines'));
  }
  lines.push(...view.group.problems);
  const model = groupModel();
  const others = store.notes.filter((note) => modelOf(note) !== model);
  if (others.length > 0) {
    lines.push('The group is written for the ' + modelName(model) + ', so ' + namesOf(others) +
      (others.length === 1 ? ', made for another calculator, is' : ', made for other calculators, are') +
      ' written for it too');
  }
  return lines;
}

function noteButton(text, note, action, className = '') {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.className = className;
  button.dataset.note = note.id;
  button.setAttribute('aria-label', text + ' ' + describe(note));
  button.addEventListener('click', action);
  return button;
}

// What a note's line shows.
function noteLine(note) {
  const report = note.report || { error: '', size: 0, changes: [], warnings: [] };
  const inGroup = view.group.at ? view.group.at.get(note) : undefined;
  return {
    clash: inGroup !== undefined ? view.group.clashes[inGroup] : '',
    freeName: inGroup !== undefined ? view.group.freeNames[inGroup] : '',
    inBox: note.id === store.current,
    name: folderOf(note) + '\\' + note.variable,
    from: (note.label ? 'from ' + note.label : 'typed') + (note.label && note.edited ? ', edited' : ''),
    size: report.size,
    changed: report.changes.reduce((sum, change) => sum + change.count, 0),
    tooLong: report.tooLong,
    problem: report.error ||
      report.warnings.find((warning) => warning.includes('may be refused by the calculator')) || '',
    label: describe(note),
  };
}

function noteItem(note, line) {
  const item = document.createElement('li');
  item.classList.toggle('current', line.inBox);
  const name = document.createElement('span');
  name.className = 'note-name';
  name.textContent = line.name;
  const from = document.createElement('span');
  from.textContent = line.from;
  const size = document.createElement('span');
  size.textContent = withCommas(line.size) + ' bytes';
  item.append(name, from, size);
  if (line.changed > 0) {
    const changed = document.createElement('span');
    changed.className = 'note-changes';
    changed.textContent = line.changed +
      (line.changed === 1 ? ' character changed' : ' characters changed');
    item.append(changed);
  }
  item.append(noteButton('Open', note, () => openNote(note)),
    noteButton('Remove', note, () => removeNoteAndFocus(note)));
  if (line.tooLong) item.append(noteButton('Split', note, () => split(note), 'split'));
  for (const problem of [line.problem, line.clash].filter(Boolean)) {
    const error = document.createElement('span');
    error.className = 'note-error';
    error.textContent = problem;
    item.append(error);
  }
  if (line.freeName) {
    item.append(noteButton('Use ' + line.freeName, note, () => renameNote(note, line.freeName)));
  }
  return item;
}

// A note given the free name its line suggests; in the box, as if typed.
function renameNote(note, name) {
  if (note === currentNote()) {
    $('variable').value = name;
    $('variable').dispatchEvent(new Event('input'));
    $('variable').focus();
    return;
  }
  ++view.actions;
  note.variable = name;
  note.changed = true;
  note.report = null;
  changed();
  scheduleNotes();
  focusButton(note.id, 'Open');
}

// Each note's line, as last drawn: only a line that shows something new is
// made again, so that a keystroke lays out one line, not the whole list.
const drawnLines = new Map();  // note id -> {key, item}

function drawNotes() {
  const focused = document.activeElement && document.activeElement.dataset &&
    document.activeElement.dataset.note ? [document.activeElement.dataset.note,
      document.activeElement.textContent] : null;
  const items = store.notes.map((note) => {
    const line = noteLine(note);
    const key = JSON.stringify(line);
    let drawn = drawnLines.get(note.id);
    if (!drawn || drawn.key !== key) {
      drawn = { key, item: noteItem(note, line) };
      drawnLines.set(note.id, drawn);
    }
    return drawn.item;
  });
  const ids = new Set(store.notes.map((note) => note.id));
  for (const id of drawnLines.keys()) {
    if (!ids.has(id)) drawnLines.delete(id);
  }
  const list = $('notes');
  items.forEach((item, index) => {
    const there = list.children[index];
    if (there !== item) list.insertBefore(item, there || null);
  });
  while (list.children.length > items.length) list.lastElementChild.remove();
  if (focused) focusButton(Number(focused[0]), focused[1]);
  $('undo').hidden = !store.removed;
  if (store.removed) {
    $('undo').textContent = store.removed.notes.length === 1
      ? 'Undo: put back ' + describe(store.removed.notes[0]) : 'Undo: put back all ' +
        store.removed.notes.length + ' notes';
  }
  $('clear-all').disabled = store.notes.length === 0;
  const lines = problems();
  const message = $('notes-message');
  message.className = lines.length > 0 ? 'error' : '';
  if (message.textContent !== lines.join('\n')) message.textContent = lines.join('\n');
  const failing = store.notes.some((note) => !note.report || note.report.error);
  const link = $('download-group');
  if (failing || view.group.problems.length > 0 || !view.group.file) {
    view.groupBytes = null;
    disableLink('download-group');
  } else {
    view.groupBytes = view.group.file;
    link.href = '#';
    link.download = view.group.download;
    link.setAttribute('aria-disabled', 'false');
  }
  // Unnamed, the field shows the name the group gets by itself, and stays
  // empty for the student to type in.
  if (view.group.download) $('group-name').placeholder = view.group.download.replace(/\.[^.]*$/, '');
}

function focusButton(id, text) {
  const button = [...$('notes').querySelectorAll('button')].find((one) =>
    one.dataset.note === String(id) && one.textContent === text);
  if (button) button.focus();
}

// Where the text in the box comes from: a file, shown or edited.
function drawSource() {
  const note = currentNote();
  const file = note ? fileOf(note) : null;
  const shown = note && note.label;
  $('file-chosen').hidden = !shown;
  $('encoding-row').hidden = !file;
  $('encoding').disabled = !!(file && note.source === 'calculator');
  if (shown) {
    $('file-name').textContent = note.fileName;
    $('file-state').textContent = file ? 'Showing' : 'Edited from';
    $('file-edited').hidden = !!file;
  }
}

// The box, the names and the menus show the note in the box. Gives null,
// or where the box waits for a file's text, a promise of whether that
// came (false: it failed, and that was told).
// The box is read-only while it lacks its note's text: a key typed into it
// then would take the place of the file's whole text.
function drawBox() {
  const ticket = ++view.boxes;
  const note = currentNote();
  const file = note ? fileOf(note) : null;
  $('variable').value = note ? note.variable : '';
  $('folder').value = note ? folderOf(note) : store.sharedFolder;
  $('model').value = modelOf(note);
  $('encoding').value = note ? note.encoding : 'auto';
  $('group-folders').value = store.groupFolders;
  $('text').readOnly = false;
  drawSource();
  if (!note || !file) {
    $('text').value = note ? note.text : '';
    return null;
  }
  // What the box shows of a file: its decoded text, or in bytes each byte
  // as the calculator's character; of a calculator file, its text. A file
  // refused by its size shows none.
  $('text').value = '';
  if (note.source !== 'calculator' && file.size > bridge.facts.largest) return null;
  $('text').readOnly = true;
  // With it, where the preview is empty, its first screen: a long note's
  // whole conversion would keep it empty for frames after the box shows.
  const request = shownRequest(note, file, preview.shown.length === 0 ? linesOnScreen() : 0);
  const failures = view.failures;
  const stillDrawn = () => ticket === view.boxes && note === currentNote();
  return whileBusy(askOrTake(request)
    .then(({ text, screen }) => {
      if (!stillDrawn()) return true;
      if (screen) showPreview(screen.preview.changed.map(([, line]) => line));
      if (!screen || screen.length === text.length) {
        fillBox(text);
        return true;
      }
      // The box lays out all it holds before it paints: the first screen
      // alone paints in a few milliseconds, the rest a frame later.
      $('text').value = text.slice(0, screen.length);
      whileBusy(afterPaint().then(() => {
        if (stillDrawn()) fillBox(text);
      }));
      return true;
    }, (failure) => {
      converterFailed(describe(note), failure, failures);
      return false;
    }));
}

// What the box shows of a file's note first: its text, and the preview of
// its first `lines` (0: none). Of no names: the preview does not change
// with them.
function shownRequest(note, file, lines) {
  return { ...decodedRequest(note, file), op: 'shown', lines, model: modelOf(note) };
}

// A request asked before it is needed, with its answer, for the next
// request of exactly the same fields; any other asks afresh. A failure is
// told as `what`'s at once, whether the answer is taken yet or not: the
// worker is gone with it.
let ahead = null;

function askAhead(request, what) {
  const failures = view.failures;
  ahead = { request, answer: ask(request) };
  ahead.answer.catch((failure) => converterFailed(what, failure, failures));
}

function askOrTake(request) {
  const asked = ahead;
  ahead = null;
  const keys = Object.keys(request);
  const same = asked && keys.length === Object.keys(asked.request).length &&
    keys.every((key) => request[key] === asked.request[key]);
  return same ? asked.answer : ask(request);
}

function fillBox(text) {
  $('text').value = text;
  $('text').readOnly = false;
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

function redraw() {
  clearPreview();
  const drawn = drawBox();
  drawNotes();
  updateAfter(drawn);
}

function openNote(note) {
  ++view.actions;
  store.current = note.id;
  changed();
  redraw();
  $('text').focus();
}

function removeNoteAndFocus(note) {
  ++view.actions;
  const at = store.notes.indexOf(note);
  const wasInBox = note === currentNote();
  removeNote(note.id);
  if (wasInBox) redraw(); else drawNotes();
  scheduleNotes();
  const next = store.notes[Math.min(at, store.notes.length - 1)];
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
  view.refused = false;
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
      view.notices.push(refused.error);
      view.refused = true;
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
    view.notices.push(...opened.warnings);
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
  if (first && (ticket === view.actions || !currentNote())) store.current = first.id;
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
}

function prepareDownload() {
  if (!view.fileBytes) return;
  $('download').href = 'data:application/octet-stream;base64,' + toBase64(view.fileBytes);
  view.fileBytes = null;
}

function prepareGroup() {
  if (!view.groupBytes) return;
  $('download-group').href = 'data:application/octet-stream;base64,' + toBase64(view.groupBytes);
  view.groupBytes = null;
}

// A change to the note in the box, by the student.
function edited(change) {
  ++view.actions;
  view.notices = [];
  view.refused = false;
  const note = currentNote() || addTypedNote();
  change(note);
  note.changed = true;
  changed();
  scheduleUpdate();
}

// A change that every note sharing it takes: all are converted again.
function sharedChange(change) {
  ++view.actions;
  change();
  for (const note of store.notes) note.report = null;
  changed();
  updateAfter(drawBox());
}

// The line a key changed, converted at once by the page's own core and
// shown in the preview in the key's frame: the whole note's conversion, in
// the worker, made the preview show the key a frame or more after the box.
// Only where the preview's lines are the box's, one for one, and the key
// made no line or took none, on a line short enough to convert at once;
// the whole note's conversion follows as ever.
const keyLineMost = 2000;  // characters
function showKeyLine(note) {
  if (!core || fileOf(note)) return;
  const box = $('text');
  const text = box.value;
  const start = text.lastIndexOf('\n', box.selectionStart - 1) + 1;
  const end = text.indexOf('\n', box.selectionStart);
  let count = 1;
  let index = 0;  // of the cursor's line
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
    ++count;
    if (at < start) ++index;
  }
  const line = text.slice(start, end < 0 ? text.length : end);
  if (count !== preview.lines.length || preview.shown.length !== count ||
    line.length > keyLineMost) return;
  let changed;
  try {
    ({ preview: { changed } } = convert({ ...conversionOf({ ...note, text: line }, true),
      first: true }));
  } catch {
    core = null;  // the worker converts the note as ever
    return;
  }
  if (changed.length !== 1) return;
  preview.shown = preview.lines.slice();
  preview.shown[index] = changed[0][1];
  // In place of its row, if drawn: where the rows stand is not asked,
  // which would lay the page out before the key's frame does.
  const drawn = preview.drawn.get(index);
  if (!drawn) return;
  const row = previewRow(changed[0][1]);
  drawn.row.replaceWith(row);
  preview.drawn.set(index, { line: changed[0][1], row });
}

function listen() {
  $('text').addEventListener('input', () => view.drawn && edited((note) => {
    note.text = $('text').value;
    if (fileOf(note)) {
      note.edited = true;
      dropUnusedFiles();
      drawSource();
    }
    showKeyLine(note);
  }));
  $('variable').addEventListener('input', () => edited((note) => {
    note.variable = $('variable').value;
  }));
  // The folder field is the note's own folder where it keeps one, else the
  // one that the other notes share, whose change they all take.
  $('folder').addEventListener('input', () => {
    const note = currentNote();
    if (note && note.folder !== null && store.groupFolders === 'own') {
      edited((one) => { one.folder = $('folder').value; });
    } else {
      sharedChange(() => { store.sharedFolder = $('folder').value; });
    }
  });
  $('group-folders').addEventListener('change', () => sharedChange(() => {
    store.groupFolders = $('group-folders').value;
  }));
  // A calculator file's note keeps its own model; the choice is the
  // student's for the rest, and kept for the next visit.
  $('model').addEventListener('change', () => {
    const note = currentNote();
    if (note && note.model) {
      edited((one) => { one.model = $('model').value; });
    } else {
      sharedChange(() => keepModel($('model').value));
    }
  });
  $('encoding').addEventListener('change', () => {
    const note = currentNote();
    if (!note) return;
    ++view.actions;
    note.encoding = $('encoding').value;
    changed();
    updateAfter(drawBox());
  });
  $('group-name').addEventListener('input', () => {
    store.groupName = $('group-name').value;
    changed();
    scheduleNotes();
  });
  $('file').addEventListener('change', () => addFiles($('file').files));
  $('new-note').addEventListener('click', () => {
    ++view.actions;
    addTypedNote();
    redraw();
    $('text').focus();
  });
  $('clear-all').addEventListener('click', () => {
    ++view.actions;
    clearAll();
    redraw();
    $('new-note').focus();
  });
  $('undo').addEventListener('click', () => {
    ++view.actions;
    const back = undoRemove();
    redraw();
    if (back) focusButton(back.id, 'Open');
  });
  $('use-suggested').addEventListener('click', () => {
    edited((note) => { note.variable = $('use-suggested').dataset.name; });
    drawBox();
    $('variable').focus();
  });
  $('use-suggested-folder').addEventListener('click', () => {
    const name = $('use-suggested-folder').dataset.name;
    $('folder').value = name;
    $('folder').dispatchEvent(new Event('input'));
    $('folder').focus();
  });
  $('all-changes').addEventListener('click', () => {
    const items = [...$('changes').children];
    const first = items.find((item) => item.hidden);
    for (const item of items) item.hidden = false;
    $('all-changes').hidden = true;
    if (first) first.focus();
  });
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
  $('send').addEventListener('click', sendNote);
  $('send-all').addEventListener('click', sendAllNotes);
  listenForCalculators();
  $('preview').addEventListener('scroll', schedulePreview, { passive: true });
  window.addEventListener('scroll', schedulePreview, { passive: true });
  window.addEventListener('resize', schedulePreview);
  new IntersectionObserver(([preview]) => {
    $('nearby').classList.toggle('needed', !preview.isIntersecting);
  }).observe($('preview'));
  document.addEventListener('selectionchange', () => {
    if (document.activeElement === $('text')) drawNearby();
  });
  window.addEventListener('beforeprint', () => printing(true));
  window.addEventListener('afterprint', () => printing(false));
  matchMedia('print').addEventListener('change', (event) => printing(event.matches));
  document.addEventListener('dragover', (event) => {
    if (event.dataTransfer.types.includes('Files')) event.preventDefault();
  });
  // Files only: text dragged within the box moves as it always does.
  document.addEventListener('drop', (event) => {
    if (event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    addFiles(event.dataTransfer.files);
  });
  // Where notes are not kept, leaving asks first.
  window.addEventListener('beforeunload', (event) => {
    if (leavingLoses()) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
}

// An older browser, or a policy that blocks WebAssembly, must not leave a
// blank and silent page.
function cannotStart() {
  showFailure("This browser can't run the page's converter (WebAssembly is missing or " +
    'blocked, or the browser is too old). Open the page in a current Firefox, Chrome, Edge ' +
    'or Safari, or use the wexal program.');
  for (const id of ['text', 'file', 'folder', 'variable', 'encoding', 'model']) $(id).disabled = true;
}

// The menus offer what the core has, in its order.
function fillMenus() {
  for (const [id, list] of [['model', bridge.facts.models], ['encoding', bridge.facts.encodings]]) {
    $(id).replaceChildren(...list.map(({ value, menu }) => new Option(menu, value)));
  }
  if (!bridge.facts.models.some((model) => model.value === store.model)) store.model = 'ti89';
}

// There is always a note in the box, the first visit's empty one at least.
function startedNotes() {
  if (store.notes.length === 0) addTypedNote();
  if (!currentNote()) store.current = store.notes[0].id;
}

async function start() {
  // The core compiles while the kept notes are read.
  const core = new Promise((resolve) => resolve(startCore()));
  core.catch(() => {});
  const { back, refused } = await startKeeping();
  // A tab that gains the keeping shows what was kept, with its own notes.
  onKeepingChange = (notes) => {
    if (!notes || !bridge.facts) return scheduleUpdate();
    startedNotes();
    return redraw();
  };
  startedNotes();
  if (back > 0) view.notices.push(back + (back === 1 ? ' note' : ' notes') + ' came back from your last visit.');
  if (refused) {
    view.notices.push('This browser may clear the notes it keeps here when it runs short of room: ' +
      'it did not grant this page lasting storage, as it seldom does for a page opened from a file.');
  }
  $('group-name').value = store.groupName;
  // What came back, or the first visit's empty note, is no edit to lose.
  store.unsaved = false;
  listen();
  try {
    await core;
  } catch {
    cannotStart();
    return;
  }
  fillMenus();
  takeEarlyKeys();
  view.drawn = true;
  redraw();
}

// Keys typed as the page starts, before the box showed a note, would be
// lost as it is drawn, or take the place of a kept note's text: they are a
// note of their own, or the empty one's.
function takeEarlyKeys() {
  const typed = $('text').value;
  if (typed === '') return;
  const note = currentNote();
  const into = note && untouched(note) ? note : addTypedNote();
  into.text = typed;
  into.changed = true;
  changed();
}

start();
