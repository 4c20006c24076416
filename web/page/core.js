'use strict';
// Runs in a worker, apart from the page: the converter (C++ compiled to
// WebAssembly) and all that talks to it. Typing never waits for it. The
// page sends the compiled core first, then requests; each is answered with
// its id, or with what failed, after which this worker is ended and the
// page starts another. The page runs it too, for one line at a time: the
// worker's script is this first part of the page's own.

const encoder = new TextEncoder();
const decoder = new TextDecoder();
let core = null;

// The core needs no system: every WASI call it might make answers "not
// supported".
const noSystem = new Proxy({}, {
  get: (_, name) => (name === 'proc_exit' ? (code) => { throw new Error('exit ' + code); } : () => 52),
});

// One request to the core: named fields (text, bytes, numbers, flags), each
// its name, a NUL, its size (4 bytes, low byte first) and its bytes. Gives
// the report, parsed, and the file made. Pointers are read unsigned: above
// 2 GiB they would be negative.
function call(fields) {
  const pieces = [];
  for (const [name, value] of Object.entries(fields)) {
    for (const one of Array.isArray(value) ? value : [value]) {
      if (one === undefined || one === null) continue;
      const bytes = one instanceof Uint8Array ? one
        : encoder.encode(typeof one === 'boolean' ? (one ? '1' : '0') : String(one));
      const size = new Uint8Array(4);
      new DataView(size.buffer).setUint32(0, bytes.length, true);
      pieces.push(encoder.encode(name + '\0'), size, bytes);
    }
  }
  const total = pieces.reduce((sum, piece) => sum + piece.length, 0);
  let at = core.wexal_input(total) >>> 0;
  const memory = new Uint8Array(core.memory.buffer);
  for (const piece of pieces) {
    memory.set(piece, at);
    at += piece.length;
  }
  const length = core.wexal_call() >>> 0;
  const report = JSON.parse(decoder.decode(
    new Uint8Array(core.memory.buffer, core.wexal_report() >>> 0, length)));
  const size = core.wexal_file_size() >>> 0;
  const file = size > 0
    ? new Uint8Array(core.memory.buffer, core.wexal_file() >>> 0, size).slice() : null;
  return { report, file };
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

let facts = null;  // what the page and the core share, from the core
let heldFiles = new Map();  // the last group's files, by their ids

// A file in a code page the core has no table of (Windows-1250, Shift_JIS,
// Mac Roman, ...) is decoded here, by the browser: chosen, or what
// Automatic takes for bytes that are neither UTF-8 nor UTF-16: an old
// Mac's file, or where the student's language (`fallback`) has such a
// code page. The text ends at the file's first Ctrl-Z, a byte that none of
// these uses within a character. Gives the fields the core needs, or null
// where the core decodes the file itself.
function byPage(bytes, encoding, fallback) {
  const found = encoding === 'auto' ? call({ op: 'found', text: bytes }).report : '';
  const chosen = found === 'windows-1252' && fallback !== 'windows-1252' ? fallback
    : facts.encodings.some((one) => one.value === found && one.byPage) ? found : encoding;
  const known = facts.encodings.find((one) => one.value === chosen);
  if (!known || !known.byPage) return null;
  const end = bytes.indexOf(0x1A);
  const decoded = new TextDecoder(chosen).decode(end < 0 ? bytes : bytes.subarray(0, end));
  return { decoded, fields: { text: encoder.encode(decoded), encoding: chosen, used: known.name,
    looked_at: bytes.length, rest: end < 0 ? null : end + 1 } };
}

// A note's conversion: `bytes`, a file's deciding prefix or a calculator
// file whole; `typed` otherwise; `whole`, how long the file or the text is
// in all. `preview`: false for a note not in the box, whose lines are not
// shown.
function convert({ bytes, typed, whole, encoding, fallback, name, folder, variable, model, index,
  calculator, preview = true, first = false }) {
  const all = bytes || encoder.encode(typed);
  const prefix = calculator ? all : all.subarray(0, facts.prefix);
  const decoded = bytes && !calculator ? byPage(prefix, encoding, fallback) : null;
  const forms = calculator ? new Uint8Array(0) : compatibilityForms(decoded ? decoded.decoded
    : bytes ? call({ op: 'decoded', text: prefix, encoding }).report : typed.slice(0, facts.prefix));
  const { report, file } = call({ op: 'convert', file: !!bytes, text: prefix, encoding, name,
    folder, variable, forms, whole: bytes ? whole : all.length, model, index, preview, first,
    ...(decoded && decoded.fields) });
  report.file = file;
  return report;
}

// A text's first `count` lines, for the preview's first screen, and where
// they end in it; null when they are too long to be quick (a file of one
// long line).
function firstLines(text, count) {
  const most = 16384;  // characters
  let end = 0;
  for (let line = 0; line < count && end < text.length; ++line) {
    const next = text.indexOf('\n', end);
    end = next < 0 ? text.length : next + 1;
  }
  // Without the last line's end, which would add an empty line.
  const lines = text.slice(0, end).replace(/\r?\n$/, '');
  return lines.length <= most ? { lines, end } : null;
}

const requests = {
  facts: () => facts,
  variable: ({ name }) => call({ op: 'variable', name }).report,
  decoded: ({ bytes, encoding, fallback, name, index, calculator }) => {
    const decoded = calculator ? null : byPage(bytes, encoding, fallback);
    return call({ op: 'decoded', text: bytes, encoding, name, index,
      ...(decoded && decoded.fields) }).report;
  },
  // What a file's note shows first: the box's text, and its first screen:
  // how long its first `lines` are, and their preview, converted as typed
  // text is, so that the preview shows with the box and not only once the
  // whole is converted. Not of bytes or a calculator file, whose text
  // converts otherwise.
  shown: (request) => {
    const text = requests.decoded(request);
    const first = request.lines === 0 || request.encoding === 'bytes' || request.calculator ? null
      : firstLines(text, request.lines);
    return { text, screen: first === null ? null : { length: first.end,
      preview: convert({ ...request, bytes: null, typed: first.lines.normalize('NFC'),
        calculator: false, first: true }).preview } };
  },
  open: ({ bytes, name }) => call({ op: 'open', text: bytes, name }).report,
  // The notes' files come once each: a note's file the last group held
  // comes as its id alone (see makeGroup).
  group: ({ notes, model, name }) => {
    const files = new Map(notes.map((note) => [note.id, note.file || heldFiles.get(note.id)]));
    heldFiles = files;
    const { report, file } = call({ op: 'group', model, name, label: notes.map((note) => note.label),
      file: notes.map((note) => files.get(note.id)) });
    report.file = file;
    return report;
  },
  // A step of sending to a calculator: the OUT transfers come as the
  // file, one after another, cut here by their sizes.
  send: ({ action, device, model, files, names, replace, bytes }) => {
    const { report, file } = call({ op: 'send', action, device, model, file: files, name: names,
      replace, bytes });
    let at = 0;
    report.out = report.out.map((size) => (file || new Uint8Array(0)).subarray(at, (at += size)));
    return report;
  },
  // Receiving: the same, and once all came the texts' files after the
  // transfers, cut by their sizes too.
  receive: ({ action, device, model, names, all, backup, bytes }) => {
    const { report, file } = call({ op: 'receive', action, device, model, name: names || [], all,
      backup, bytes });
    const whole = file || new Uint8Array(0);
    let at = 0;
    report.out = report.out.map((size) => whole.subarray(at, (at += size)));
    report.files = report.files.map((size) => whole.slice(at, (at += size)));
    return report;
  },
  split: ({ text }) => call({ op: 'split', text, forms: compatibilityForms(text) }).report,
  convert,
};

// Starts the compiled core where this script runs: in the worker, and in
// the page too, for the line a key changed (see preview.js), where it
// answers no messages. The facts are known from the start: a request
// asked at once after a restart, before the page asks for them, needs them.
function startCoreHere(module) {
  return WebAssembly.instantiate(module, { wasi_snapshot_preview1: noSystem }).then((instance) => {
    core = instance.exports;
    core._initialize();
    facts = call({ op: 'facts' }).report;
  });
}

let ready = null;
const inWorker = typeof WorkerGlobalScope !== 'undefined';
if (inWorker) onmessage = async ({ data }) => {
  if (data.module) ready = startCoreHere(data.module);
  try {
    await ready;
    const result = data.module ? true : requests[data.op](data);
    // The file made is handed over, not copied: a group of a thousand
    // notes' files took the page's thread long to copy in.
    const file = result && result.file instanceof Uint8Array ? [result.file.buffer] : [];
    postMessage({ id: data.id, result }, file);
  } catch (failure) {
    postMessage({ id: data.id, failed: failure instanceof RangeError ? 'out of memory' : 'the converter failed' });
    close();
  }
};
