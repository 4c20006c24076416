'use strict';
// The list of every note, with its problems, and the group file.

// Every kind of problem the notes have, at once.
function problems() {
  return problemsOf(store.notes, view.group, store.model, bridge.facts.models);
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
  return lineOf(note, view.group, folderOf(note), note.id === store.current);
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
  editNote(note, { variable: name, report: null });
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
  const link = $('download-group');
  if (!groupReady()) {
    disableLink('download-group');
  } else {
    link.href = '#';
    link.download = view.group.download;
    link.setAttribute('aria-disabled', 'false');
  }
  // Unnamed, the field shows the name the group gets by itself, and stays
  // empty for the student to type in.
  if (view.group.download) $('group-name').placeholder = view.group.download.replace(/\.[^.]*$/, '');
}

// The group file can be had: every note converted, none failing, and the
// group made of them without a problem.
function groupReady() {
  return !!view.group.file && view.group.problems.length === 0 &&
    store.notes.every((note) => note.report && !note.report.error);
}

function focusButton(id, text) {
  const button = [...$('notes').querySelectorAll('button')].find((one) =>
    one.dataset.note === String(id) && one.textContent === text);
  if (button) button.focus();
}
