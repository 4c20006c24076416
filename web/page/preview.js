'use strict';
// The preview of the note in the box, as the calculator will hold it:
// only the lines on screen are drawn, and a key's line at once.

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

// Keys typed as the page starts, before it has read the kept notes and put
// one in the box, shown in the preview by the page's own core: the first
// key waited for the worker and for the reading, its conversion a frame
// more. No note holds them yet (takeEarlyKeys gives them one); their
// preview stays until that note's conversion takes its place.
function showEarlyKeys() {
  if (view.drawn || !core) return;
  const text = $('text').value;
  if (text === '' || text.length > keyLineMost) {
    clearPreview();
    return;
  }
  const note = { source: 'typed', fileName: '', text, encoding: 'auto', index: 0,
    variable: freeTypedName(store.sharedFolder) };
  let changed;
  try {
    ({ preview: { changed } } = convert({ ...conversionRequest(note, { file: null,
      folder: store.sharedFolder, model: store.model, fallback: '' }, true), first: true }));
  } catch {
    core = null;
    return;
  }
  showPreview(changed.map(([, line]) => line));
}
