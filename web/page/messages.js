'use strict';
// What the page says: the file's size, the changes the core made, the
// failures and notices, and the fields they are about.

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
  takeReport(note, report);
  $('encoding-used').value = report.encoding;
  showSize(report);
  markFields(report.field, !!fileOf(note));
  const said = [keepingNotice(), ...view.notices.map((notice) => notice.text), modelNotice(note)]
    .filter(Boolean);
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
  const refused = view.notices.some((notice) => notice.refused);
  message.className = refused ? 'error' : '';
  message.setAttribute('role', refused ? 'alert' : 'status');
  message.textContent = said.join('\n');
  // Its address is made when it is about to be used (prepareLink).
  const download = $('download');
  download.href = '#';
  download.download = report.download;
  download.setAttribute('aria-disabled', 'false');
  download.removeAttribute('aria-describedby');
  drawNotes();
}
