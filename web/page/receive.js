'use strict';
// Notes from the calculator: what is on it, listed by folder, and its
// texts got into the page as notes, as if their files had been opened.
// The link is usb.js's, one connection at a time.

const receiving = {
  listing: [],  // as the core read it: folders, each followed by its variables
};

const folderType = 0x1f;
const textType = 0x0b;
const kinds = new Map([[0x00, 'expression'], [0x04, 'list'], [0x06, 'matrix'], [0x0a, 'data'],
  [0x0b, 'text'], [0x0c, 'string'], [0x0e, 'figure'], [0x10, 'picture'], [0x12, 'program'],
  [0x13, 'function'], [0x14, 'macro']]);
const kindOf = (type) => kinds.get(type) || 'other';
const fullName = (entry) => entry.folder + '\\' + entry.name;

function receiveStatus(text, failed = false) { showStatus('receive-status', text, failed); }

function drawReceiving() {
  const usable = !!navigator.usb && !sending.running;
  $('receive').disabled = !usable;
  $('backup-texts').disabled = !usable;
  $('get-all').disabled = !usable || !receiving.listing.some((entry) => entry.type === textType);
  $('receive-cancel').disabled = !sending.running;
  for (const button of $('calc-list').querySelectorAll('button.get')) button.disabled = !usable;
}

// One group per folder, in the calculator's order; a line per variable,
// with its kind, size and whether it is locked or archived, and Get for
// a text.
function drawListing() {
  const list = $('calc-list');
  list.replaceChildren();
  let group = null;
  for (const entry of receiving.listing) {
    if (entry.type === folderType) {
      const folder = document.createElement('section');
      folder.className = 'calc-folder';
      const title = document.createElement('h4');
      title.textContent = entry.folder;
      group = document.createElement('ul');
      group.setAttribute('aria-label', entry.folder);
      folder.append(title, group);
      list.append(folder);
      continue;
    }
    const item = document.createElement('li');
    item.dataset.name = fullName(entry);
    const marks = [kindOf(entry.type), entry.size.toLocaleString('en-US') + ' bytes',
      entry.locked && 'locked', entry.archived && 'archived'].filter(Boolean);
    item.textContent = fullName(entry) + ' (' + marks.join(', ') + ')';
    if (entry.type === textType) {
      const get = document.createElement('button');
      get.type = 'button';
      get.className = 'get';
      get.textContent = 'Get';
      get.addEventListener('click', () => readCalculator([fullName(entry)]));
      item.append(' ', get);
    }
    if (group) group.append(item);
  }
  drawReceiving();
}

// Through the cable the calculator must be the model chosen (but for a
// TI-92 Plus or Voyage 200 answering when neither was: the core tells
// which by its listing); its own port is a Titanium's.
const receivingModel = () => (sending.known === 'titanium' ? 'ti89' : $('model').value);

// Named by folder and name: a text got again is read again into its
// note, unless that was edited here (then it comes as a new note).
function calculatorFile(bytes, name, model) {
  const extension = bridge.facts.models.find((one) => one.value === model).text;
  return new File([bytes], name + extension);
}

const editedHere = (file) => store.notes.some((note) =>
  note.source !== 'typed' && note.fileName === file.name && isEdited(note));

// A copy of every text: one group file, named after the calculator and
// the date.
function offerBackup(bytes, model, said) {
  const facts = bridge.facts.models.find((one) => one.value === model);
  const calculator = sending.known === 'titanium' ? 'TI-89 Titanium' : facts.name;
  const link = $('backup-file');
  link.href = 'data:application/octet-stream;base64,' + toBase64(bytes);
  link.download = calculator.replace(/[^A-Za-z0-9]+/g, '-') + ' ' +
    new Date().toISOString().slice(0, 10) + facts.group;
  link.hidden = false;
  receiveStatus(said.replace(/^Got /, 'Kept a copy of ') + ': download it with the link below.');
}

// The listing, and the texts named (or every text) in the same
// connection; each text received becomes a note at the end of the list,
// or all go into one copy (`backup`).
async function readCalculator(names = [], all = false, backup = false) {
  receiveStatus('');
  const model = receivingModel();
  const step = await linkSession('receive', { model, names, all, backup }, receiveStatus,
    $('receive-progress'));
  if (!step) return;
  if (step.state !== 'sent') {
    receiveStatus(step.problem, sending.ended !== 'cancelled');
    return;
  }
  receiving.listing = step.listing;
  drawListing();
  // The files are for the model the core took: a Titanium on its own port,
  // and through the cable the one its listing told.
  if (backup) {
    offerBackup(step.files[0], step.model, step.said);
    return;
  }
  // Every text listed, when all were asked for, in the listing's order.
  const wanted = all ? step.listing.filter((entry) => entry.type === textType).map(fullName)
    : names;
  const got = step.files.map((bytes, index) => calculatorFile(bytes, wanted[index], step.model));
  const kept = got.filter(editedHere).map((file) => wanted[got.indexOf(file)]);
  if (got.length > 0) addFiles(got);
  const count = step.listing.filter((entry) => entry.type !== folderType).length;
  receiveStatus((count === 1 ? '1 variable' : count + ' variables') + ' on the calculator. ' +
    step.said + '.' + (kept.length === 0 ? '' : ' ' + kept.join(', ') + (kept.length === 1
    ? ' was edited here: it is kept, and the text got is a new note.'
    : ' were edited here: they are kept, and the texts got are new notes.')));
}

function listenForReceiving() {
  $('receive').addEventListener('click', () => readCalculator());
  $('get-all').addEventListener('click', () => readCalculator([], true));
  $('backup-texts').addEventListener('click', () => readCalculator([], true, true));
  $('receive-cancel').addEventListener('click', () => endSending('cancelled'));
}
