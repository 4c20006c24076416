'use strict';
// The box, the names and the menus, showing the note in the box.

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

function fillBox(text) {
  $('text').value = text;
  $('text').readOnly = false;
}

// `keepPreview`: the preview shows the box's text already.
function redraw(keepPreview = false) {
  if (!keepPreview) clearPreview();
  const drawn = drawBox();
  drawNotes();
  updateAfter(drawn);
}
