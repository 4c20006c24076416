'use strict';
// The view's own state, and the page's start. The views (box.js,
// preview.js, list.js, messages.js) draw the notes in the store; each change
// the student makes goes to the store, and they draw again from it.

const view = {
  actions: 0,  // counts what the student did: a file read that a newer action overtook moves nothing
  // {text, refused (a file was: the notices are an error)}, said until the
  // student's next action: notes that came back, files left out
  notices: [],
  failures: 0,
  converting: false,
  scheduled: false,
  group: { problems: [] },  // the last group made
  shownChanges: '[]',
  boxes: 0,  // counts drawBox's calls: a file's text that comes late fills only its own
  drawn: false,  // the box shows a note: before, what is typed in it is no note's yet
};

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
  offerModels(bridge.facts.models);
}

async function start() {
  $('text').addEventListener('input', showEarlyKeys);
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
  if (back > 0) {
    view.notices.push({ text: back + (back === 1 ? ' note' : ' notes') + ' came back from your last visit.' });
  }
  if (refused) {
    view.notices.push({ text: 'This browser may clear the notes it keeps here when it runs short of room: ' +
      'it did not grant this page lasting storage, as it seldom does for a page opened from a file.' });
  }
  $('group-name').value = store.groupName;
  // What came back, or the first visit's empty note, is no edit to lose.
  nothingUnsaved();
  listen();
  try {
    await core;
  } catch {
    cannotStart();
    return;
  }
  fillMenus();
  const early = takeEarlyKeys();
  view.drawn = true;
  // Their preview (showEarlyKeys) stays until their note's conversion.
  redraw(early);
}

// Keys typed as the page starts, before the box showed a note, would be
// lost as it is drawn, or take the place of a kept note's text: they are a
// note of their own, or the empty one's, which the box shows. Gives
// whether there were any.
function takeEarlyKeys() {
  const typed = $('text').value;
  if (typed === '') return false;
  const note = currentNote();
  const into = note && untouched(note) ? note : addTypedNote();
  editNote(into, { text: typed });
  return true;
}

start();
