'use strict';
// The list of every note, with its problems, and the group file.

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
