'use strict';
// Every event the page listens to, wired to what it does.

function listen() {
  $('text').addEventListener('input', () => view.drawn && edited({ text: $('text').value },
    (note, leftFile) => {
      if (leftFile) drawSource();
      showKeyLine(note);
    }));
  $('variable').addEventListener('input', () => edited({ variable: $('variable').value }));
  // The folder field is the note's own folder where it keeps one, else the
  // one that the other notes share, whose change they all take.
  $('folder').addEventListener('input', () => {
    const note = currentNote();
    if (note && note.folder !== null && store.groupFolders === 'own') {
      edited({ folder: $('folder').value });
    } else {
      sharedChange(() => shareFolder($('folder').value));
    }
  });
  $('group-folders').addEventListener('change', () =>
    sharedChange(() => chooseGroupFolders($('group-folders').value)));
  // A calculator file's note keeps its own model; the choice is the
  // student's for the rest, and kept for the next visit.
  $('model').addEventListener('change', () => {
    const note = currentNote();
    if (note && note.model) {
      edited({ model: $('model').value });
    } else {
      sharedChange(() => keepModel($('model').value));
    }
  });
  $('encoding').addEventListener('change', () => {
    const note = currentNote();
    if (!note) return;
    ++view.actions;
    chooseEncoding(note, $('encoding').value);
    updateAfter(drawBox());
  });
  $('group-name').addEventListener('input', () => {
    nameGroup($('group-name').value);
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
    edited({ variable: $('use-suggested').dataset.name });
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
  const links = [['download', () => prepareLink('download')],
    ['download-group', () => prepareLink('download-group')], ['save-text', prepareSaveText]];
  for (const [id, prepare] of links) {
    $(id).addEventListener('click', (event) => {
      if ($(id).getAttribute('aria-disabled') === 'true') event.preventDefault();
      else if (!prepare()) useLinkLater(event);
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
