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
  const calculators = { ti89: 0, ti92p: 1, ti92: 2, v200: 3 };
  const misbehaviours = { none: 0, wrong_ack: 1, checksum_error: 2, silence: 3, refusal: 4,
    disconnect: 5, busy: 6, asks_size: 7, bad_size: 8, not_ready: 9, skip: 10, late: 11,
    out_of_step: 12 };
  const moments = { storing: 0, listing: 1, giving: 2 };

  const usb = new EventTarget();
  const state = {
    product: 0xE004,
    calculator: 'ti89',
    misbehaviour: 'none',
    during: 'storing',  // when it misbehaves: as it stores, lists, or gives a variable
    errors: 1,        // how many times in a row it damages each packet (checksum_error)
    picked: true,     // the student picks the device in the browser's picker
    granted: false,   // picked before: getDevices() gives it
    openFails: null,  // the name of the DOMException open() throws
    claimFails: null,
    filters: null,    // what the page asked the picker for
    requests: 0,
    latency: 3,       // milliseconds before each transfer is answered, as a cable's
    stall: null,      // 'in' or 'out': the endpoint stalls until its halt is cleared
    stallStays: false,  // clearing the halt does not cure it
    stallAt: null,    // the IN transfer (counted from 1) at which the IN endpoint stalls
    ins: 0,
    blockOut: false,  // OUT transfers never end, until the device is closed
    inFails: null,    // the name of the DOMException each IN transfer rejects with
    calls: [],        // the calls that open and close the device
  };
  const late = (value) => new Promise((resolve) => setTimeout(resolve, state.latency, value));
  const log = [];  // each transfer: ['out', bytes as hex] or ['in', ...]
  const hex = (bytes) => [...bytes].map((b) => b.toString(16).padStart(2, '0').toUpperCase()).join(' ');

  function bytesIn(size) {
    fake.fake_set_now(performance.now());
    const got = fake.fake_in(size) >>> 0;
    return new Uint8Array(fake.memory.buffer, fake.fake_buffer() >>> 0, got).slice();
  }

  let device = null;
  function makeDevice() {
    let pendingIn = null;  // a transferIn waiting for the calculator, as WebUSB's waits
    let pendingOut = null;  // a blocked transferOut
    let unplugged = false;
    const stalled = (way) => state.stall === way;
    const gone = () => new DOMException('The device was disconnected.', 'NotFoundError');
    const made = {
      vendorId: 0x0451,
      productId: state.product,
      productName: state.product === 0xE004 ? 'TI-89 Titanium' : 'TI-GRAPH LINK USB',
      usbVersionMajor: 1, usbVersionMinor: 1, usbVersionSubminor: 0,
      deviceVersionMajor: 1, deviceVersionMinor: 0, deviceVersionSubminor: 3,
      opened: false,
      // As the system leaves a device: configured already.
      configuration: { configurationValue: 1 },
      async open() {
        state.calls.push('open');
        if (state.openFails) throw new DOMException('Access denied.', state.openFails);
        this.opened = true;
      },
      async selectConfiguration(value) {
        state.calls.push('selectConfiguration ' + value);
        this.configuration = { configurationValue: value };
        // Selecting it again resets the endpoints: what was under way is gone.
        fake.fake_reset_endpoints();
      },
      async claimInterface(number) {
        state.calls.push('claimInterface ' + number);
        if (state.claimFails) throw new DOMException('Unable to claim interface.', state.claimFails);
        if (number !== 0 || !this.configuration) throw new DOMException('No such interface.', 'NotFoundError');
      },
      async clearHalt(direction, endpoint) {
        state.calls.push('clearHalt ' + direction + ' ' + endpoint);
        if (state.stall === direction && !state.stallStays) state.stall = null;
      },
      async releaseInterface() {},
      async close() {
        state.calls.push('close');
        this.opened = false;
        const cancelled = () => new DOMException('The transfer was cancelled.', 'AbortError');
        if (pendingIn) pendingIn.reject(cancelled());
        if (pendingOut) pendingOut.reject(cancelled());
        pendingIn = null;
        pendingOut = null;
      },
      async transferOut(endpoint, data) {
        if (unplugged) throw gone();
        if (endpoint !== 2 || !this.opened) throw new DOMException('Bad endpoint.', 'NotFoundError');
        if (stalled('out')) return { status: 'stall', bytesWritten: 0 };
        if (state.blockOut) {
          log.push(['blocked', '']);
          return new Promise((resolve, reject) => { pendingOut = { reject }; });
        }
        const bytes = new Uint8Array(data.buffer || data, data.byteOffset || 0, data.byteLength);
        log.push(['out', hex(bytes)]);
        new Uint8Array(fake.memory.buffer, fake.fake_room(bytes.length) >>> 0, bytes.length).set(bytes);
        fake.fake_set_now(performance.now());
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
      async transferIn(endpoint, size) {
        if (unplugged) throw gone();
        if (endpoint !== 1 || !this.opened) throw new DOMException('Bad endpoint.', 'NotFoundError');
        if (state.inFails) throw new DOMException('A transfer error has occurred.', state.inFails);
        if (++state.ins === state.stallAt) state.stall = 'in';
        if (stalled('in')) return { status: 'stall', data: new DataView(new ArrayBuffer(0)) };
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
      state.calls = [];
      state.ins = 0;
      fake.fake_reset(state.product === 0xE004 ? 0 : 1, calculators[state.calculator],
        misbehaviours[state.misbehaviour], moments[state.during]);
      if (state.holds) fake.fake_hold_in_use();
      fake.fake_set_errors(state.errors);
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
