'use strict';
// The page's one way to the core. The converter (C++ compiled to
// WebAssembly, embedded in the page) runs in a worker (core.js), so that
// typing never waits for it; each request is one object, answered in the
// order asked. The page makes no request of any server.

const $ = (id) => document.getElementById(id);

const bridge = {
  module: null,  // the compiled core, handed to each worker
  worker: null,
  facts: null,  // the models, encodings and limits, as the core has them
  open: new Map(),  // requests not yet answered, by id
  nextId: 0,
  busy: 0,  // other work under way (scheduled conversions): the page is updating
};

// The page's signal that what it shows is up to date, which its browser
// tests wait for: data-updating is on while it updates, and data-updates
// counts the updates begun, so that a test knows the one its own action
// began has ended.
function markUpdating() {
  const signal = document.documentElement.dataset;
  if (!upToDate()) {
    if (!('updating' in signal)) signal.updates = String(Number(signal.updates || 0) + 1);
    signal.updating = '';
  } else {
    delete signal.updating;
  }
}

// No request is open and no work is under way: what the page shows is up
// to date.
function upToDate() {
  return bridge.open.size === 0 && bridge.busy === 0;
}

// Counts work that keeps the page updating until `promise` settles.
function whileBusy(promise) {
  ++bridge.busy;
  markUpdating();
  return promise.finally(() => {
    --bridge.busy;
    markUpdating();
  });
}

// Resolves once what the page shows is up to date.
function idle() {
  return new Promise((resolve) => {
    const check = () => (upToDate() ? resolve() : setTimeout(check, 25));
    check();
  });
}

function ask(request) {
  return new Promise((resolve, reject) => {
    const id = ++bridge.nextId;
    bridge.open.set(id, { resolve, reject });
    markUpdating();
    bridge.worker.postMessage({ ...request, id });
  });
}

// The browser tests' slow core: each answer taken this many milliseconds
// late, as on a slow machine. Set only by a script run before the page's
// own; no address or setting of the page reaches it.
const answerDelay = Number(window.wexalAnswerDelay) || 0;

function answered(message) {
  if (answerDelay > 0) setTimeout(takeAnswer, answerDelay, message); else takeAnswer(message);
}

function takeAnswer({ data }) {
  const request = bridge.open.get(data.id);
  if (!request) return;
  bridge.open.delete(data.id);
  if (data.failed) request.reject(new Error(data.failed)); else request.resolve(data.result);
  markUpdating();
}

function startWorker() {
  // The worker's script is the first part of the page's own (core.js).
  const page = $('page-script');
  const source = new Blob([page.textContent.slice(0, Number(page.dataset.workerLength))],
    { type: 'text/javascript' });
  bridge.worker = new Worker(URL.createObjectURL(source));
  bridge.worker.onmessage = answered;
  return ask({ module: bridge.module }).then(() => ask({ op: 'facts' }))
    .then((facts) => { bridge.facts = facts; });
}

// After a failure the worker is ended, and every request still open with it.
function restartWorker() {
  bridge.worker.terminate();
  for (const request of bridge.open.values()) request.reject(new Error('the converter failed'));
  bridge.open.clear();
  markUpdating();
  return startWorker();
}

function coreBytes() {
  return fromBase64($('core').textContent.trim());
}

// The page holds the core gzipped. Compiled as it is unzipped: unzipping
// it whole first gave the page's start a long task under a slow CPU. From
// a stream of its bytes, not a Blob's, which the browser hands back in
// steps, late for the first key.
function startCore() {
  const zipped = new ReadableStream({ start(stream) {
    stream.enqueue(coreBytes());
    stream.close();
  } });
  const unzipped = zipped.pipeThrough(new DecompressionStream('gzip'));
  const wasm = new Response(unzipped, { headers: { 'Content-Type': 'application/wasm' } });
  return WebAssembly.compileStreaming(wasm).then((compiled) => {
    bridge.module = compiled;
    const started = startWorker();
    // The page's own copy shows the keys typed as it starts, before the
    // worker answers; a page whose copy cannot start converts in the
    // worker alone.
    startCoreHere(compiled).then(showEarlyKeys, () => { core = null; });
    return started;
  });
}

// Files that start as a calculator file of the family does are read whole.
function looksCalculator(bytes) {
  const start = String.fromCharCode(...bytes.subarray(0, 8));
  return bridge.facts.signatures.includes(start);
}

// A file as the page keeps it: whole, but for a text file too big to take,
// which is refused by its size and never read past its signature.
async function bytesNeeded(one) {
  if (one.size <= bridge.facts.largest) return new Uint8Array(await one.arrayBuffer());
  const start = new Uint8Array(await one.slice(0, 8).arrayBuffer());
  return looksCalculator(start) ? new Uint8Array(await one.arrayBuffer()) : start;
}
