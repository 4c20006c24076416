'use strict';
// What the page asks of the worker: a note's conversion, its file, the
// language's code page, and a request asked ahead of its need.

const modelName = (value) => nameOfModel(bridge.facts.models, value);

// What a conversion of the note needs.
function conversionOf(note, shown) {
  return conversionRequest(note, {
    file: fileOf(note),
    folder: folderOf(note),
    model: modelOf(note),
    fallback: languageCodePage(),
  }, shown);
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
