'use strict';
// Sends notes to the calculator over USB, through the browser's WebUSB.
// The link protocols are the core's: this only moves the bytes between
// navigator.usb and the core, and runs the timers, as a WebUSB transfer
// never gives up on its own.

// The devices, their configuration, interface and endpoints are the
// core's (bridge.facts.usb): a TI-89 Titanium's own port, and the USB link
// cable.
const usbFacts = () => bridge.facts.usb;
const deviceOf = (device) => usbFacts().devices.find((one) =>
  one.vendorId === device.vendorId && one.productId === device.productId);
// The most an OUT transfer through the cable holds.
const cableTransfer = 1024;

const sending = {
  running: false,
  device: null,
  chosen: null,  // picked with "Use another calculator", for the sendings after
  known: null,  // 'titanium' or 'cable' once the page knows which is plugged in
  ended: null,  // 'cancelled' or 'disconnected', once the student or the cable says so
  stop: null,  // ends the wait under way
  log: null,  // the last sending's link log
  asked: null,  // a sending that found variables of the same names: its files, until answered
};

function endSending(action) {
  sending.ended = sending.ended || action;
  if (sending.stop) sending.stop(action);
}

// A status line, `id`: its text, marked when it says a failure.
function showStatus(id, text, failed) {
  const status = $(id);
  status.textContent = text;
  status.className = failed ? 'error' : '';
}

function sendStatus(text, failed = false) { showStatus('send-status', text, failed); }

function drawSending() {
  const usable = !!navigator.usb && !sending.running;
  $('send').disabled = !usable;
  $('send-all').disabled = !usable;
  $('send-choose').disabled = !usable;
  $('send-cancel').disabled = !sending.running;
  $('send-log').disabled = !sending.log || sending.running;
  $('send-ask').hidden = !sending.asked;
  drawReceiving();
}

// A note too big for the cable says so by its size, once the page knows
// the cable is what is plugged in.
function cableSizeNote(size) {
  return sending.known === 'cable' && size > usbFacts().cableLimit
    ? ': too big for the link cable, which takes ' +
      usbFacts().cableLimit.toLocaleString('en-US') + ' (split it, or use the TI-89 Titanium\'s ' +
      'own USB port)'
    : '';
}

const windows = () => /Windows/.test(navigator.userAgent);
const linux = () => /Linux/.test(navigator.userAgent) && !/Android/.test(navigator.userAgent);

// What to do again, for a sending or a receiving (`op`).
const linkWords = {
  send: { again: 'send again', here: 'send from here', otherwise: 'send the download' },
  receive: { again: 'try again', here: 'use it from here', otherwise: 'get the files' },
};

// What the student can do about a failure of the browser's side: no
// calculator chosen, no permission, or another program holding it.
function deviceProblem(failure, opening, op = 'send') {
  const words = linkWords[op];
  if (failure.name === 'NotFoundError' && !opening) {
    return 'No calculator was chosen. Connect it with its USB cable, turn it on, and choose it ' +
      'in the list the browser shows.';
  }
  if (failure.name === 'SecurityError' || /access denied/i.test(failure.message)) {
    if (windows()) {
      return 'Windows does not let the browser open the calculator: it has TI\'s own driver ' +
        '(from TI Connect) or libusb-win32. Give it the WinUSB driver with Zadig to ' +
        words.here + ', or ' + words.otherwise + ' with TI Connect.';
    }
    return linux()
      ? 'This computer does not let the browser open the calculator. Allow it with a rule for ' +
        'udev (see "Sending it to the calculator" below), plug the calculator in again, and ' +
        words.again + '.'
      : 'The browser may not open the calculator. Allow this page to use it, plug the ' +
        'calculator in again, and ' + words.again + '.';
  }
  return 'The calculator is in use by another program: close TI Connect, TiLP or any other ' +
    'link software and ' + words.again + '. On Windows, a calculator set up for TI Connect has ' +
    'TI\'s driver, which the browser cannot use: give it the WinUSB driver (with Zadig) to ' +
    words.here + ', or ' + words.otherwise + ' with TI Connect.';
}

const filters = () => usbFacts().devices.map(({ vendorId, productId }) => ({ vendorId, productId }));

// The calculator picked with "Use another calculator", else the one the
// student chose before, else the browser's picker.
async function chooseCalculator() {
  const known = (await navigator.usb.getDevices()).filter(deviceOf);
  return known.find((device) => device === sending.chosen) || known[0] ||
    navigator.usb.requestDevice({ filters: filters() });
}

async function chooseAnother() {
  try {
    sending.chosen = await navigator.usb.requestDevice({ filters: filters() });
    sending.known = deviceOf(sending.chosen).device;
    sendStatus('The next sending goes to the ' + (sending.chosen.productName || 'calculator') +
      ' chosen.');
  } catch (failure) {
    sendStatus(deviceProblem(failure, false), true);
  }
}

// As link software opens: the configuration selected even when it is
// (that resets the endpoints), the interface claimed, both endpoints'
// halts cleared; a device left stalled or out of step by an earlier
// sending answers again.
async function openCalculator(device) {
  const facts = usbFacts();
  await device.open();
  await device.selectConfiguration(facts.configuration);
  await device.claimInterface(facts.interface);
  await device.clearHalt('in', facts.in);
  await device.clearHalt('out', facts.out);
}

// The link log: the device, the browser, each transfer with its bytes.
const hex = (bytes) => [...bytes].map((b) => b.toString(16).padStart(2, '0')).join(' ');
const version = (v) => (v ? v.major + '.' + v.minor + '.' + v.subminor : '?');

function startLog(device) {
  sending.log = { started: performance.now(), lines: [
    'Wexal link log, ' + new Date().toISOString(),
    'It holds every byte sent, the notes\' text included.',
    'Browser and system: ' + navigator.userAgent,
    'Device: ' + [device.vendorId, device.productId].map((id) =>
      id.toString(16).padStart(4, '0')).join(':') + ' ' + (device.productName || '') +
      ', USB ' + version({ major: device.usbVersionMajor, minor: device.usbVersionMinor,
        subminor: device.usbVersionSubminor }) +
      ', device ' + version({ major: device.deviceVersionMajor,
        minor: device.deviceVersionMinor, subminor: device.deviceVersionSubminor })] };
}

function logLine(text) {
  if (!sending.log) return;
  const ms = (performance.now() - sending.log.started).toFixed(1).padStart(9);
  sending.log.lines.push(ms + ' ms  ' + text);
}

function logTransfer(way, bytes, outcome) {
  logLine(way + ' ' + String(bytes.length).padStart(5) + ' ' + outcome +
    (bytes.length ? ': ' + hex(bytes) : ''));
}

const logText = () => (sending.log ? sending.log.lines.join('\n') + '\n' : '');

// What comes first: the transfer, the end of the wait, a cancel or the
// cable pulled out. A stall is cleared and the transfer made once more.
function transferOrStop(transfer, wait) {
  const stopped = new Promise((resolve) => {
    sending.stop = (action) => resolve({ action });
  });
  if (sending.ended) return Promise.resolve({ action: sending.ended });
  const made = (again) => transfer().then(
    (result) => (result.status === 'stall' && again ? made(false) : result),
    (failure) => ({ failure }));
  let timer = 0;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve({ action: 'timed_out' }), wait);
  });
  return Promise.race([made(true), late, stopped]).finally(() => clearTimeout(timer));
}

// One transfer `way` ('in' or 'out'), its halt cleared when it stalls; the
// result, and the outcome as the core takes it.
async function transferOn(device, way, make, wait) {
  const endpoint = usbFacts()[way];
  const result = await transferOrStop(async () => {
    const done = await make(endpoint);
    if (done.status === 'stall') await device.clearHalt(way, endpoint);
    return done;
  }, wait);
  if (result.action) return { result, said: result };
  if (result.failure) {
    return { result, said: { action: result.failure.name === 'NotFoundError' ? 'disconnected'
      : 'failed' } };
  }
  return { result, said: { action: result.status === 'ok' ? 'received' : 'failed' } };
}

async function sendOut(device, bytes, wait) {
  const { said } = await transferOn(device, 'out',
    (endpoint) => device.transferOut(endpoint, bytes), wait);
  logTransfer('OUT', bytes, said.action === 'received' ? 'ok' : said.action);
  return said.action === 'received' ? null : said;
}

async function readIn(device, size, wait) {
  const { result, said } = await transferOn(device, 'in',
    (endpoint) => device.transferIn(endpoint, size), wait);
  const bytes = said.action === 'received' ? new Uint8Array(result.data.buffer,
    result.data.byteOffset, result.data.byteLength).slice() : new Uint8Array(0);
  logTransfer('IN ', bytes, said.action === 'received' ? 'ok' : said.action);
  return said.action === 'received' ? { action: 'received', bytes } : said;
}

// Through the cable only the byte stream counts: a long packet goes in
// parts.
function cut(bytes) {
  const parts = [];
  for (let at = 0; at < bytes.length; at += cableTransfer) {
    parts.push(bytes.subarray(at, at + cableTransfer));
  }
  return parts;
}

// A step's OUT transfers, after its pause. Gives what stopped them, if
// anything did.
async function sendStep(device, step, cable) {
  if (step.pause > 0) {
    logLine('pause ' + step.pause + ' ms');
    await new Promise((resolve) => { setTimeout(resolve, step.pause); });
  }
  for (const transfer of step.out) {
    for (const part of cable ? cut(transfer) : [transfer]) {
      const stopped = await sendOut(device, part, usbFacts().answerWait);
      if (stopped) return stopped;
    }
  }
  return sending.ended ? { action: sending.ended } : null;
}

// One connection, sending or receiving (`op`, started by `start`): the
// calculator chosen and opened, then the core's steps until they end. Its
// words go to `say` (text, failed), its progress to `progress`. Gives the
// last step, or null when it never got that far.
async function linkSession(op, start, say, progress) {
  sending.running = true;
  sending.ended = null;
  sending.log = null;
  sending.asked = null;
  drawSending();
  progress.value = 0;
  say('Choosing the calculator…');
  let device = null;
  try {
    try {
      device = await chooseCalculator();
    } catch (failure) {
      say(deviceProblem(failure, false, op), true);
      return null;
    }
    sending.device = device;
    sending.known = deviceOf(device).device;
    startLog(device);
    try {
      await openCalculator(device);
      logLine('opened: configuration 1 selected, interface 0 claimed, both halts cleared');
    } catch (failure) {
      logLine('not opened: ' + failure.name + ' ' + failure.message);
      say(deviceProblem(failure, true, op), true);
      return null;
    }
    say(op === 'send' ? 'Sending…' : 'Reading what is on the calculator…');
    const cable = sending.known === 'cable';
    let step = await ask({ op, action: 'start', device: sending.known, ...start });
    for (;;) {
      progress.max = Math.max(step.total, 1);
      progress.value = step.acknowledged;
      const stopped = await sendStep(device, step, cable);
      if (step.state !== 'running') break;
      step = await ask({ op, ...(stopped || await readIn(device, step.in, step.wait)) });
    }
    if (step.state === 'sent') progress.value = progress.max;
    logLine(step.state === 'sent' ? step.said : step.problem);
    return step;
  } catch (failure) {
    // The core failed (it ends its worker): the next try needs a new one.
    logLine('the page failed: ' + failure.message);
    say((op === 'send' ? 'Sending' : 'Receiving') + ' failed: ' + failure.message +
      '. Try again.', true);
    restartWorker();
    return null;
  } finally {
    sending.stop = null;
    sending.device = null;
    sending.running = false;
    // Closing ends any transfer still waiting: the next sending starts clean.
    if (device && device.opened) await device.close().catch(() => {});
    drawSending();
  }
}

// Sends the files (each a note's calculator file, as the download holds
// it) for `model`, one variable after another in one connection, once the
// calculator's listing shows none of the same name; or, with `replace`,
// all but those it would refuse to replace.
async function sendFiles(files, model, notSent = '', replace = false) {
  const step = await linkSession('send', { model, files: files.map((file) => file.bytes),
    names: files.map((file) => file.name), replace }, sendStatus, $('send-progress'));
  if (!step) return;
  if (step.state === 'asking') {
    // Nothing was written: the student says whether to replace them.
    sending.asked = { files, model, notSent };
    sendStatus(step.problem);
    drawSending();
    return;
  }
  // A cancel is the student's own doing, not a failure to point at.
  sendStatus(step.state === 'sent' ? [step.said, notSent].filter(Boolean).join('. ')
    : step.problem, step.state !== 'sent' && sending.ended !== 'cancelled');
}

// The log, copied as text and offered as a file; it never leaves the
// page by itself.
async function copyLog() {
  const text = logText();
  const file = $('send-log-file');
  file.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  file.download = 'wexal-link-log.txt';
  file.hidden = false;
  try {
    await navigator.clipboard.writeText(text);
    sendStatus('The link log is copied: paste it into a report on the project\'s issue ' +
      'tracker, or save it as a file with the link beside.');
  } catch {
    sendStatus('The link log could not be copied here: save it as a file with the link beside.');
  }
}

// Replace them: the calculator is opened and listed again, and all but
// the locked or archived ones sent. Don't send: the sending is dropped.
function replaceAsked() {
  if (sending.asked) sendFiles(sending.asked.files, sending.asked.model, sending.asked.notSent, true);
}

function keepAsked() {
  sending.asked = null;
  sendStatus('Nothing was sent: the calculator keeps what it has.');
  drawSending();
}

async function listenForCalculators() {
  listenForReceiving();
  $('send-replace').addEventListener('click', replaceAsked);
  $('send-keep').addEventListener('click', keepAsked);
  $('send-cancel').addEventListener('click', () => endSending('cancelled'));
  $('send-choose').addEventListener('click', chooseAnother);
  $('send-log').addEventListener('click', copyLog);
  if (!window.isSecureContext) {
    sendStatus('Sending from this page needs it opened from a file or over https (this copy came ' +
      'over plain http, where browsers give no USB): open it that way to send. The download ' +
      'works everywhere.');
  } else if (!navigator.usb) {
    sendStatus('Sending from this page needs a browser with WebUSB: Chrome, Edge or Opera, on ' +
      'Windows, macOS, Linux, ChromeOS or Android. Here, download the file and send it with ' +
      'link software.');
  } else {
    navigator.usb.addEventListener('disconnect', (event) => {
      if (event.device === sending.device) endSending('disconnected');
    });
    const known = (await navigator.usb.getDevices()).map(deviceOf).filter(Boolean);
    if (known.length === 1) sending.known = known[0].device;
  }
  drawSending();
}
