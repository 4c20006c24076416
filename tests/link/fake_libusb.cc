// A stand-in for libusb-1.0.so.0 with one device on it, a calculator of
// the TI-89 family as the fake calculator plays it, so that link software
// (libticalcs2) can be run against it and its transfers recorded. Set by
// the environment:
//   WEXAL_FAKE_DEVICE      e004 (the TI-89 Titanium's own port) or e001 (the cable)
//   WEXAL_FAKE_CALCULATOR  ti89, ti92p, v200 or ti92 (on the cable)
//   WEXAL_FAKE_HOLDS       in_use: it holds what a calculator in use holds
//   WEXAL_FAKE_RECORD      where to write each OUT transfer, pause and variable stored
// Only what libticables2 calls is here, and a hook for the pauses.

#include <libusb-1.0/libusb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "fake_calculator.h"

// NOLINTBEGIN(cppcoreguidelines-*,cert-err33-c,readability-named-parameter,bugprone-not-null-terminated-result):
// libusb's C interface, as its header declares it: opaque handles, C
// strings and buffers.

namespace {

using wexal::test::Calculator;
using wexal::test::FakeCalculator;
using wexal::test::Protocol;

// A variable that is set but empty counts as set, so the fallback serves just the unset case.
std::string from_environment(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : otherwise;
}

// A value other than "e004" selects the cable. This is read again on each call, while the fake's
// protocol is fixed when calculator() first runs, so the environment must not change in between or
// the descriptors and the protocol would disagree.
bool titanium_port() { return from_environment("WEXAL_FAKE_DEVICE", "e004") == "e004"; }

FakeCalculator& calculator() {
  static FakeCalculator fake = [] {
    FakeCalculator made;
    made.protocol = titanium_port() ? Protocol::dusb : Protocol::dbus;
    made.latency_ms = 0;  // the reference's fake answers at once: it keeps no time
    const std::string model = from_environment("WEXAL_FAKE_CALCULATOR", "ti89");
    made.calculator = model == "ti92p"  ? Calculator::ti92p
                      : model == "v200" ? Calculator::v200
                      : model == "ti92" ? Calculator::ti92
                                        : Calculator::ti89;
    if (from_environment("WEXAL_FAKE_HOLDS", "") == "in_use") {
      made.stored = wexal::test::in_use();
    }
    return made;
  }();
  return fake;
}

// The record, written as the exchange goes, a line at a time, so that it
// is whole however the link software ends (a sanitizer's leak check ends
// it without flushing): each OUT transfer, each pause the link software
// makes (it makes none here: the fake answers at once), each variable
// stored, and what the computer sent wrong.
std::FILE* record_file() {
  static std::FILE* file = [] {
    const std::string path = from_environment("WEXAL_FAKE_RECORD", "");
    std::FILE* opened = path.empty() ? nullptr : std::fopen(path.c_str(), "w");
    if (opened != nullptr) {
      std::setvbuf(opened, nullptr, _IOLBF, BUFSIZ);
    }
    return opened;
  }();
  return file;
}

void record_after_out() {
  std::FILE* file = record_file();
  if (file == nullptr) {
    return;
  }
  static bool problem = false;
  std::fprintf(file, "OUT %s\n", wexal::test::hex(calculator().out_transfers.back()).c_str());
  // What it was sent, not what it held before.
  for (const std::size_t taken : calculator().taken) {
    const auto& variable = calculator().stored[taken];
    std::fprintf(file, "STORED %s\\%s %02X %s\n", variable.folder.c_str(), variable.name.c_str(),
                 variable.type, wexal::test::hex(variable.data).c_str());
  }
  if (!problem && !calculator().problem.empty()) {
    problem = true;
    std::fprintf(file, "PROBLEM %s\n", calculator().problem.c_str());
  }
  // Only what the calculator needs is kept: the transfers are in the file.
  calculator().out_transfers.clear();
  calculator().taken.clear();
}

// The handles are opaque to callers, so the addresses of two ints serve as distinct, non-null
// values. The code here does not look behind them.
int device_token;
libusb_device* the_device = reinterpret_cast<libusb_device*>(&device_token);
int handle_token;
libusb_device_handle* the_handle = reinterpret_cast<libusb_device_handle*>(&handle_token);

int max_packet() { return titanium_port() ? 64 : 32; }

// One transfer, done at once: OUT goes to the calculator, IN takes what it
// has to say, or times out.
int transfer(unsigned char endpoint, unsigned char* data, int length, int* done) {
  if (calculator().unplugged) {
    return LIBUSB_ERROR_NO_DEVICE;
  }
  if ((endpoint & LIBUSB_ENDPOINT_IN) == 0) {
    host_sends(calculator(),
               std::string_view(reinterpret_cast<char*>(data), static_cast<std::size_t>(length)));
    if (std::getenv("WEXAL_FAKE_TRACE") != nullptr) {
      std::fprintf(stderr, "OUT %s\n", wexal::test::hex(calculator().out_transfers.back()).c_str());
    }
    *done = length;
    record_after_out();
    return 0;
  }
  const std::string answer = host_reads(calculator(), static_cast<std::size_t>(length));
  if (std::getenv("WEXAL_FAKE_TRACE") != nullptr) {
    std::fprintf(stderr, "IN %d: %s\n", length, wexal::test::hex(answer).c_str());
  }
  if (calculator().unplugged) {
    return LIBUSB_ERROR_NO_DEVICE;
  }
  std::memcpy(data, answer.data(), answer.size());
  *done = static_cast<int>(answer.size());
  return answer.empty() ? LIBUSB_ERROR_TIMEOUT : 0;
}

// Asynchronous transfers in order of submission, held until events are handled. The caller still
// owns them.
std::deque<libusb_transfer*> submitted;

}  // namespace

extern "C" {

int LIBUSB_CALL libusb_init(libusb_context** context) {
  if (context != nullptr) {
    *context = nullptr;
  }
  return 0;
}

void LIBUSB_CALL libusb_exit(libusb_context*) {}

// The link software's pauses (ticalcs_send takes the place of usleep and
// calls this): recorded, and moving the fake's clock only.
void wexal_fake_pause(unsigned microseconds) {
  if (record_file() != nullptr) {
    std::fprintf(record_file(), "PAUSE %u\n", microseconds / 1000);
  }
  calculator().now_ms += microseconds / 1000;
}

void LIBUSB_CALL libusb_set_debug(libusb_context*, int) {}

const char* LIBUSB_CALL libusb_strerror(int code) {
  return code == LIBUSB_ERROR_TIMEOUT ? "timed out" : code == 0 ? "success" : "failed";
}

// The list is static and ends in a null that the count of 1 leaves out, so freeing it has nothing
// to do.
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
  static libusb_device* devices[] = {the_device, nullptr};
  *list = devices;
  return 1;
}

void LIBUSB_CALL libusb_free_device_list(libusb_device**, int) {}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device*, libusb_device_descriptor* descriptor) {
  *descriptor = {};
  descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
  descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
  descriptor->bcdUSB = 0x0110;
  descriptor->bMaxPacketSize0 = 8;
  descriptor->idVendor = 0x0451;
  descriptor->idProduct = titanium_port() ? 0xE004 : 0xE001;
  descriptor->bcdDevice = 0x0103;
  descriptor->bNumConfigurations = 1;
  return 0;
}

// The caller receives pointers from configuration to interface to setting to endpoints, so all
// four are static and outlive the call. Each call fills them with the same values.
int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device*,
                                                    libusb_config_descriptor** config) {
  static libusb_endpoint_descriptor endpoints[2] = {};
  static libusb_interface_descriptor setting = {};
  static libusb_interface interface = {};
  static libusb_config_descriptor descriptor = {};
  for (int i = 0; i < 2; ++i) {
    endpoints[i].bLength = LIBUSB_DT_ENDPOINT_SIZE;
    endpoints[i].bDescriptorType = LIBUSB_DT_ENDPOINT;
    // transfer() tells IN from OUT by the top bit of these addresses.
    endpoints[i].bEndpointAddress = i == 0 ? 0x81 : 0x02;
    endpoints[i].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
    endpoints[i].wMaxPacketSize = static_cast<uint16_t>(max_packet());
  }
  setting.bLength = LIBUSB_DT_INTERFACE_SIZE;
  setting.bDescriptorType = LIBUSB_DT_INTERFACE;
  setting.bNumEndpoints = 2;
  setting.endpoint = endpoints;
  interface.altsetting = &setting;
  interface.num_altsetting = 1;
  descriptor.bLength = LIBUSB_DT_CONFIG_SIZE;
  descriptor.bDescriptorType = LIBUSB_DT_CONFIG;
  descriptor.bNumInterfaces = 1;
  descriptor.bConfigurationValue = 1;
  descriptor.interface = &interface;
  *config = &descriptor;
  return 0;
}

void LIBUSB_CALL libusb_free_config_descriptor(libusb_config_descriptor*) {}

// Whatever index is asked for, the text is the same. It is cut to fit, and the length returned is
// that of the text written: a buffer of 8 gets "TI-89 T" and 7.
int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle*, uint8_t,
                                                   unsigned char* data, int length) {
  const char* text = titanium_port() ? "TI-89 Titanium" : "TI-GRAPH LINK USB";
  std::snprintf(reinterpret_cast<char*>(data), static_cast<std::size_t>(length), "%s", text);
  return static_cast<int>(std::strlen(reinterpret_cast<char*>(data)));
}

int LIBUSB_CALL libusb_open(libusb_device*, libusb_device_handle** handle) {
  *handle = the_handle;
  return 0;
}

void LIBUSB_CALL libusb_close(libusb_device_handle*) {}
int LIBUSB_CALL libusb_set_configuration(libusb_device_handle*, int) { return 0; }
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle*, int) { return 0; }
int LIBUSB_CALL libusb_release_interface(libusb_device_handle*, int) { return 0; }
int LIBUSB_CALL libusb_reset_device(libusb_device_handle*) { return 0; }
int LIBUSB_CALL libusb_clear_halt(libusb_device_handle*, unsigned char) { return 0; }

int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle*, unsigned char endpoint,
                                     unsigned char* data, int length, int* done, unsigned int) {
  return transfer(endpoint, data, length, done);
}

// Zeroed memory matters: the status must not start as cancelled, or the event loop would skip the
// transfer.
libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int) {
  return static_cast<libusb_transfer*>(std::calloc(1, sizeof(libusb_transfer)));
}

void LIBUSB_CALL libusb_free_transfer(libusb_transfer* one) { std::free(one); }

// No bytes move yet. Even an unplugged calculator is accepted here, and the error arrives through
// the callback.
int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* one) {
  submitted.push_back(one);
  return 0;
}

// Just marks the transfer. It stays queued, and its callback runs with this status when events are
// next handled.
int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* one) {
  one->status = LIBUSB_TRANSFER_CANCELLED;
  return 0;
}

// Runs until the queue is empty, whatever the timeout, so a transfer that a callback submits is
// handled in the same call.
int LIBUSB_CALL libusb_handle_events_timeout(libusb_context*, struct timeval*) {
  while (!submitted.empty()) {
    libusb_transfer* one = submitted.front();
    // Taken off before its callback, which may submit it again or free it; for that reason it is
    // not touched afterwards.
    submitted.pop_front();
    if (one->status != LIBUSB_TRANSFER_CANCELLED) {
      const int result = transfer(one->endpoint, one->buffer, one->length, &one->actual_length);
      one->status = result == 0                        ? LIBUSB_TRANSFER_COMPLETED
                    : result == LIBUSB_ERROR_TIMEOUT   ? LIBUSB_TRANSFER_TIMED_OUT
                    : result == LIBUSB_ERROR_NO_DEVICE ? LIBUSB_TRANSFER_NO_DEVICE
                                                       : LIBUSB_TRANSFER_ERROR;
    }
    one->callback(one);
  }
  return 0;
}

// The null timeout is fine because the function called ignores it.
int LIBUSB_CALL libusb_handle_events(libusb_context* context) {
  return libusb_handle_events_timeout(context, nullptr);
}

}  // extern "C"

// NOLINTEND(cppcoreguidelines-*,cert-err33-c,readability-named-parameter,bugprone-not-null-terminated-result)
