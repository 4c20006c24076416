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

const sending = {
  running: false,
  device: null,
  ended: null,  // 'cancelled' or 'disconnected', once the student or the cable says so
  stop: null,  // ends the wait under way
};

function endSending(action) {
  sending.ended = sending.ended || action;
  if (sending.stop) sending.stop(action);
}

function sendStatus(text, failed = false) {
  const status = $('send-status');
  status.textContent = text;
  status.className = failed ? 'error' : '';
}

function drawSending() {
  const usable = !!navigator.usb && !sending.running;
  $('send').disabled = !usable;
  $('send-all').disabled = !usable;
  $('send-cancel').disabled = !sending.running;
}

// What the student can do about a failure of the browser's side: no
// calculator chosen, no permission, or another program holding it.
function deviceProblem(failure, opening) {
  if (failure.name === 'NotFoundError' && !opening) {
    return 'No calculator was chosen. Connect it with its USB cable, turn it on, and choose it ' +
      'in the list the browser shows.';
  }
  if (failure.name === 'SecurityError' || /access denied/i.test(failure.message)) {
    return /Linux/.test(navigator.userAgent) && !/Android/.test(navigator.userAgent)
      ? 'This computer does not let the browser open the calculator. Allow it with a rule for ' +
        'udev (see "Sending it to the calculator" below), plug the calculator in again, and ' +
        'send again.'
      : 'The browser may not open the calculator. Allow this page to use it, plug the ' +
        'calculator in again, and send again.';
  }
  return 'The calculator is in use by another program: close TI Connect, TiLP or any other ' +
    'link software and send again. On Windows, a calculator set up for TI Connect has TI\'s ' +
    'driver, which the browser cannot use: give it the WinUSB driver (with Zadig) to send from ' +
    'here, or send the downloaded file with TI Connect.';
}

// The calculator the student chose before, else the browser's picker.
async function chooseCalculator() {
  const known = (await navigator.usb.getDevices()).find(deviceOf);
  return known || navigator.usb.requestDevice({ filters: usbFacts().devices.map(
    ({ vendorId, productId }) => ({ vendorId, productId })) });
}

async function openCalculator(device) {
  const { configuration } = usbFacts();
  await device.open();
  if (!device.configuration || device.configuration.configurationValue !== configuration) {
    await device.selectConfiguration(configuration);
  }
  await device.claimInterface(usbFacts().interface);
}

// What comes first: the device's answer, the end of the wait, a cancel or
// the cable pulled out.
function answerOrStop(device, step) {
  const stopped = new Promise((resolve) => {
    sending.stop = (action) => resolve({ action });
  });
  // A stalled endpoint answers nothing, at once: as no answer.
  const answer = device.transferIn(usbFacts().in, step.in).then(
    (result) => (result.status === 'ok' ? { action: 'received', bytes: new Uint8Array(
      result.data.buffer, result.data.byteOffset, result.data.byteLength).slice() }
      : { action: 'timed_out' }),
    () => ({ action: 'disconnected' }));
  let timer = 0;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve({ action: 'timed_out' }), step.wait);
  });
  return Promise.race([answer, late, stopped]).finally(() => clearTimeout(timer));
}

function showProgress(step) {
  $('send-progress').max = Math.max(step.total, 1);
  $('send-progress').value = step.acknowledged;
}

// Sends the files (each a note's calculator file, as the download holds
// it) for `model`, one variable after another in one connection.
async function sendFiles(files, model, notSent = '') {
  sending.running = true;
  sending.ended = null;
  drawSending();
  $('send-progress').value = 0;
  sendStatus('Choosing the calculator…');
  let device = null;
  try {
    try {
      device = await chooseCalculator();
    } catch (failure) {
      sendStatus(deviceProblem(failure, false), true);
      return;
    }
    sending.device = device;
    try {
      await openCalculator(device);
    } catch (failure) {
      sendStatus(deviceProblem(failure, true), true);
      return;
    }
    sendStatus('Sending…');
    let step = await ask({ op: 'send', action: 'start', model,
      device: deviceOf(device).device,
      files: files.map((file) => file.bytes), names: files.map((file) => file.name) });
    for (;;) {
      showProgress(step);
      let gone = false;
      for (const transfer of step.out) {
        const written = await device.transferOut(usbFacts().out, transfer)
          .then(() => true, () => false);
        if (!written) {
          gone = true;
          break;
        }
      }
      if (step.state !== 'running') break;
      if (gone || sending.ended) {
        step = await ask({ op: 'send', action: sending.ended || 'disconnected' });
        continue;
      }
      step = await ask({ op: 'send', ...(await answerOrStop(device, step)) });
    }
    // A cancel is the student's own doing, not a failure to point at.
    sendStatus(step.state === 'sent' ? [step.said, notSent].filter(Boolean).join('. ')
      : step.problem, step.state !== 'sent' && sending.ended !== 'cancelled');
  } catch (failure) {
    // The core failed (it ends its worker): the next try needs a new one.
    sendStatus('Sending failed: ' + failure.message + '. Try again.', true);
    restartWorker();
  } finally {
    sending.stop = null;
    sending.device = null;
    sending.running = false;
    if (device && device.opened) await device.close().catch(() => {});
    drawSending();
  }
}

function listenForCalculators() {
  if (!navigator.usb) {
    sendStatus('Sending from this page needs a browser with WebUSB: Chrome, Edge or Opera, on ' +
      'Windows, macOS, Linux, ChromeOS or Android. Here, download the file and send it with ' +
      'link software.');
  } else {
    navigator.usb.addEventListener('disconnect', (event) => {
      if (event.device === sending.device) endSending('disconnected');
    });
  }
  $('send-cancel').addEventListener('click', () => endSending('cancelled'));
  drawSending();
}
