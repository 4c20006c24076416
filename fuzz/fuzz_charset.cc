// Bytes through the calculator's character set: as UTF-8 text to encode,
// and as a file of each encoding to decode first. Checks what must hold of
// every result.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "decode_file.h"
#include "ti89/charset.h"

namespace {

namespace ti89 = wexal::ti89;
using wexal::web::Encoding;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

void check_encoded(std::string_view text) {
  const ti89::EncodedText encoded = ti89::encode_utf8(text);
  // Each change is where it says, and in order; only a character (one that
  // shows nothing) is dropped, never a byte that is not UTF-8.
  std::size_t after = 0;
  for (const ti89::CharChange& change : encoded.changes) {
    check(change.offset >= after && (!change.to.empty() || !change.from.empty()));
    check(encoded.codes.compare(change.offset, change.to.size(), change.to) == 0);
    after = change.offset + change.to.size();
  }
  // The codes decode to text that encodes back to them, unchanged.
  const std::string decoded = ti89::decode_codes(encoded.codes);
  check(ti89::is_utf8(decoded));
  const ti89::EncodedText again = ti89::encode_utf8(decoded);
  check(again.codes == encoded.codes && again.changes.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(*-reinterpret-cast): libFuzzer hands bytes, the code takes chars
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_encoded(bytes);
  for (const Encoding encoding : {Encoding::utf16, Encoding::windows1252}) {
    const wexal::web::DecodedFile decoded = wexal::web::decode_file(bytes, encoding);
    check(decoded.encoding == encoding && ti89::is_utf8(decoded.text));
    check(decoded.text.find('\x1A') == std::string::npos);
    // A lone CR has become a line end.
    for (std::size_t cr = decoded.text.find('\r'); cr != std::string::npos;
         cr = decoded.text.find('\r', cr + 1)) {
      check(decoded.text.compare(cr, 2, "\r\n") == 0);
    }
    check_encoded(decoded.text);
  }
  return 0;
}
