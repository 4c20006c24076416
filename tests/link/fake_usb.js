'use strict';
// A stand-in for navigator.usb, for the page's browser tests: one device,
// a calculator as the fake calculator (in WebAssembly) plays it. Installed
// before the page's own script runs. The test sets it up with
// fakeUsb.configure({...}) and reads fakeUsb.stored() and fakeUsb.log.
(() => {
  const wasm = Uint8Array.from(atob(FAKE_CALCULATOR_WASM), (c) => c.charCodeAt(0));
  const noSystem = new Proxy({}, { get: () => () => 52 });
  const fake = new WebAssembly.Instance(new WebAssembly.Module(wasm),
    { wasi_snapshot_preview1: noSystem }).exports;
  fake._initialize();
  const calculators = { ti89: 0, ti92p: 1, ti92: 2 };
  const misbehaviours = { none: 0, wrong_ack: 1, checksum_error: 2, silence: 3, refusal: 4,
    disconnect: 5, busy: 6 };

  const usb = new EventTarget();
  const state = {
    product: 0xE004,
    calculator: 'ti89',
    misbehaviour: 'none',
    picked: true,     // the student picks the device in the browser's picker
    granted: false,   // picked before: getDevices() gives it
    openFails: null,  // the name of the DOMException open() throws
    claimFails: null,
    filters: null,    // what the page asked the picker for
    requests: 0,
    latency: 3,       // milliseconds before each transfer is answered, as a cable's
  };
  const late = (value) => new Promise((resolve) => setTimeout(resolve, state.latency, value));
  const log = [];  // each transfer: ['out', bytes as hex] or ['in', ...]
  const hex = (bytes) => [...bytes].map((b) => b.toString(16).padStart(2, '0').toUpperCase()).join(' ');

  function bytesIn(size) {
    const got = fake.fake_in(size) >>> 0;
    return new Uint8Array(fake.memory.buffer, fake.fake_buffer() >>> 0, got).slice();
  }

  let device = null;
  function makeDevice() {
    let pendingIn = null;  // a transferIn waiting for the calculator, as WebUSB's waits
    let unplugged = false;
    const gone = () => new DOMException('The device was disconnected.', 'NotFoundError');
    const made = {
      vendorId: 0x0451,
      productId: state.product,
      productName: state.product === 0xE004 ? 'TI-89 Titanium' : 'TI-GRAPH LINK USB',
      opened: false,
      configuration: null,
      async open() {
        if (state.openFails) throw new DOMException('Access denied.', state.openFails);
        this.opened = true;
      },
      async selectConfiguration(value) {
        this.configuration = { configurationValue: value };
      },
      async claimInterface(number) {
        if (state.claimFails) throw new DOMException('Unable to claim interface.', state.claimFails);
        if (number !== 0 || !this.configuration) throw new DOMException('No such interface.', 'NotFoundError');
      },
      async releaseInterface() {},
      async close() {
        this.opened = false;
        if (pendingIn) pendingIn.reject(new DOMException('The transfer was cancelled.', 'AbortError'));
        pendingIn = null;
      },
      async transferOut(endpoint, data) {
        if (unplugged) throw gone();
        if (endpoint !== 2 || !this.opened) throw new DOMException('Bad endpoint.', 'NotFoundError');
        const bytes = new Uint8Array(data.buffer || data, data.byteOffset || 0, data.byteLength);
        log.push(['out', hex(bytes)]);
        new Uint8Array(fake.memory.buffer, fake.fake_room(bytes.length) >>> 0, bytes.length).set(bytes);
        fake.fake_out();
        if (fake.fake_unplugged()) {
          unplugged = true;
          setTimeout(() => {
            const event = new Event('disconnect');
            event.device = made;
            usb.dispatchEvent(event);
            if (pendingIn) pendingIn.reject(gone());
          }, 10);
        }
        return late({ status: 'ok', bytesWritten: bytes.length });
      },
      transferIn(endpoint, size) {
        if (unplugged) return Promise.reject(gone());
        if (endpoint !== 1 || !this.opened) return Promise.reject(new DOMException('Bad endpoint.', 'NotFoundError'));
        const bytes = bytesIn(size);
        if (bytes.length === 0) {
          // Nothing to say: WebUSB waits, without end.
          return new Promise((resolve, reject) => { pendingIn = { reject }; });
        }
        log.push(['in', hex(bytes)]);
        return late({ status: 'ok', data: new DataView(bytes.buffer) });
      },
    };
    return made;
  }

  usb.getDevices = async () => (state.granted && device ? [device] : []);
  usb.requestDevice = async ({ filters }) => {
    state.filters = filters;
    ++state.requests;
    if (!state.picked) throw new DOMException('No device selected.', 'NotFoundError');
    state.granted = true;
    return device;
  };
  Object.defineProperty(navigator, 'usb', { value: usb, configurable: true });

  window.fakeUsb = {
    log,
    state,
    configure(settings) {
      Object.assign(state, settings);
      fake.fake_reset(state.product === 0xE004 ? 0 : 1, calculators[state.calculator],
        misbehaviours[state.misbehaviour]);
      device = makeDevice();
      log.length = 0;
    },
    // What the calculator stored, a line each: "folder\name TYPE hex".
    stored() {
      const size = fake.fake_report() >>> 0;
      return new TextDecoder().decode(new Uint8Array(fake.memory.buffer, fake.fake_buffer() >>> 0, size));
    },
  };
  window.fakeUsb.configure({});
})();
