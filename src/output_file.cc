#include "output_file.h"

#include <cerrno>
#include <cstdint>

namespace wexal {

namespace {

// Not ".89t": a file left behind by a killed run must never pass for a
// calculator file.
std::string temporary_name(std::string_view directory, std::uint64_t number) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string name(directory);
  name += "wexal-";
  for (int i = 0; i < 8; ++i, number >>= 4U) {
    name += digits[number & 0xFU];
  }
  return name + ".tmp";
}

struct Temporary {
  std::string path;
  sys::Fd file = sys::no_file;
};

Temporary create_temporary(std::string_view directory) {
  std::uint64_t seed = sys::process_seed();
  Temporary temporary;
  // Another run may hold a name; a few more tries find a free one.
  for (int attempt = 0; attempt < 100 && temporary.file == sys::no_file; ++attempt) {
    seed = (seed * 6364136223846793005U) + 1442695040888963407U;
    temporary.path = temporary_name(directory, seed >> 32U);
    temporary.file = sys::create_temporary(temporary.path.c_str());
    if (temporary.file == sys::no_file && errno != EEXIST) {
      break;
    }
  }
  return temporary;
}

}  // namespace

OutputResult replace_file(std::string_view directory, const std::string& path,
                          const std::optional<sys::Entry>& existing, std::string_view bytes) {
  const bool existing_file = existing && existing->regular_file;
  // A file kept read-only is not replaced, as it could not be written.
  if (existing_file && !existing->writable) {
    return {OutputStatus::cannot_create, {}};
  }
  const Temporary temporary = create_temporary(directory);
  if (temporary.file == sys::no_file) {
    return {OutputStatus::cannot_create, {}};
  }
  if (existing_file) {
    sys::set_permissions(temporary.file, existing->permissions);
  }
  const bool written = sys::write_all(temporary.file, bytes);
  const bool closed = sys::close_file(temporary.file);
  if (written && closed && sys::rename_temporary(temporary.path.c_str(), path.c_str())) {
    return {OutputStatus::written, {}};
  }
  // A rename that fails is a name that cannot be created, such as a
  // directory or a device.
  const OutputStatus status =
      written && closed ? OutputStatus::cannot_create : OutputStatus::cannot_write;
  if (!sys::remove_temporary(temporary.path.c_str())) {
    return {status, temporary.path};
  }
  return {status, {}};
}

}  // namespace wexal
