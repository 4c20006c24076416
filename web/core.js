'use strict';
// Runs in a worker, apart from the page: the converter (C++ compiled to
// WebAssembly) and all that talks to it. Typing never waits for it. The
// page sends the compiled core first, then requests; each is answered with
// its id, or with what failed, after which this worker is ended and the
// page starts another.

const encoder = new TextEncoder();
const decoder = new TextDecoder();
let core = null;

// The core needs no system: every WASI call it might make answers "not
// supported".
const noSystem = new Proxy({}, {
  get: (_, name) => (name === 'proc_exit' ? (code) => { throw new Error('exit ' + code); } : () => 52),
});

// Copies the pieces into the core's input and gives their sizes. Pointers
// are read unsigned: above 2 GiB they would be negative.
function putInput(pieces) {
  const total = pieces.reduce((sum, piece) => sum + piece.length, 0);
  let at = core.wexal_input(total) >>> 0;
  const memory = new Uint8Array(core.memory.buffer);
  for (const piece of pieces) {
    memory.set(piece, at);
    at += piece.length;
  }
  return pieces.map((piece) => piece.length);
}

function reported(length) {
  return decoder.decode(new Uint8Array(core.memory.buffer, core.wexal_report() >>> 0, length));
}

function fileVariable(name) {
  const [size] = putInput([encoder.encode(name.normalize('NFC'))]);
  return reported(core.wexal_file_variable(size) >>> 0);
}

// The text the core decodes a file's bytes to: what the text box shows; of
// a calculator file, its text number `index`.
function decodedText(bytes, encoding, name = '', index = 0) {
  const [size, nameSize] = putInput([bytes, encoder.encode(name)]);
  return reported(core.wexal_decoded(encoding, size, nameSize, index) >>> 0);
}

// What a file holds: a calculator file's texts, or nothing of the kind.
function opened({ bytes, name }) {
  const sizes = putInput([bytes, encoder.encode(name)]);
  return JSON.parse(reported(core.wexal_open(...sizes) >>> 0));
}

// One group file of the notes' calculator files.
function group({ notes, model }) {
  const pieces = [];
  for (const note of notes) {
    for (const piece of [encoder.encode(note.label), note.file]) {
      const size = new Uint8Array(4);
      new DataView(size.buffer).setUint32(0, piece.length, true);
      pieces.push(size, piece);
    }
  }
  putInput(pieces);
  const size = core.wexal_group(notes.length, model) >>> 0;
  const report = JSON.parse(reported(core.wexal_report_size() >>> 0));
  report.file = size > 0 ? new Uint8Array(core.memory.buffer, core.wexal_file() >>> 0, size).slice() : null;
  return report;
}

// The core has no Unicode tables: the browser gives each character's
// compatibility form (NFKC of it alone), which the core uses for one that
// has no code (ﬁ, ₂, ½), and each letter with combining marks composed
// (NFC: a Mac's e and U+0301 as é), so that a file's text is normalised as
// typed text is. Listed as "character TAB form LF".
const formOf = new Map();  // each non-ASCII character or cluster seen, and its form
function compatibilityForms(text) {
  const forms = [];
  const add = (characters, normalize) => {
    let form = formOf.get(characters);
    if (form === undefined) {
      form = normalize(characters);
      formOf.set(characters, form);
    }
    if (form !== characters) forms.push(characters + '\t' + form + '\n');
  };
  for (const character of new Set(text.match(/[^\0-\x7F]/gu))) {
    add(character, (c) => c.normalize('NFKC'));
  }
  for (const cluster of new Set(text.match(/\P{M}\p{M}+/gu))) {
    add(cluster, (c) => c.normalize('NFC'));
  }
  return encoder.encode(forms.join(''));
}

// `bytes`: a file's deciding prefix, or a calculator file whole; `typed`
// otherwise; `whole`: how long the file or the text is in all. `preview`:
// false for a note not in the box, whose lines are not shown.
function convert({ bytes, typed, whole, encoding, name, folder, variable, fresh, model, index,
  calculator, preview = true }) {
  const prefix = core.wexal_deciding_prefix() >>> 0;
  const all = bytes || encoder.encode(typed);
  const text = calculator ? all : all.subarray(0, prefix);
  const forms = calculator ? new Uint8Array(0)
    : compatibilityForms(bytes ? decodedText(text, encoding) : typed.slice(0, prefix));
  const sizes = putInput([text, encoder.encode(name), encoder.encode(folder),
    encoder.encode(variable), forms]);
  const size = core.wexal_convert(bytes ? 1 : 0, encoding, ...sizes,
    bytes ? whole : all.length, model, index) >>> 0;
  const report = JSON.parse(reported(core.wexal_report_size() >>> 0));
  report.file = size > 0 ? new Uint8Array(core.memory.buffer, core.wexal_file() >>> 0, size).slice() : null;
  report.preview = preview ? changedLines(report.preview, fresh) : null;
  return report;
}

// The page builds again only the preview lines that changed (a keystroke
// changes one; laying out thousands again would make typing lag), so only
// those are sent: [index, line] for each, and how many lines there are.
// `fresh`: the page shows none now.
let sentLines = [];
function changedLines(lines, fresh) {
  const keys = lines.map((line) => JSON.stringify(line));
  const changed = [];
  keys.forEach((key, index) => {
    if (fresh || sentLines[index] !== key) changed.push([index, lines[index]]);
  });
  sentLines = keys;
  return { count: lines.length, changed };
}

const requests = {
  prefix: () => core.wexal_deciding_prefix() >>> 0,
  largest: () => core.wexal_largest_text_file() >>> 0,
  variable: ({ name }) => fileVariable(name),
  decoded: ({ bytes, encoding, name, index }) => decodedText(bytes, encoding, name, index),
  open: opened,
  group,
  convert,
};

let ready = null;
onmessage = async ({ data }) => {
  if (data.module) {
    ready = WebAssembly.instantiate(data.module, { wasi_snapshot_preview1: noSystem })
      .then((instance) => { core = instance.exports; core._initialize(); });
  }
  try {
    await ready;
    postMessage({ id: data.id, result: data.module ? true : requests[data.op](data) });
  } catch (failure) {
    postMessage({ id: data.id, failed: failure instanceof RangeError ? 'out of memory' : 'the converter failed' });
    close();
  }
};
