#include "output_file.h"

#include <cerrno>
#include <cstdint>
#include <span>

#include "hex.h"

namespace wexal {

namespace {

constexpr std::string_view temporary_prefix = "wexal-";
constexpr std::size_t name_digits = 8;

// Tries names until one is free: another run, or a file planted by another
// user, may hold any one of them.
sys::Fd create_unique_temporary(Replacement& target) {
  std::uint64_t seed = sys::process_seed();
  const std::span<char> digits(target.temporary.data() + target.temporary.size() - name_digits - 4,
                               name_digits);
  sys::Fd file = sys::no_file;
  for (int attempt = 0; attempt < 100 && file == sys::no_file; ++attempt) {
    seed = (seed * 6364136223846793005U) + 1442695040888963407U;
    put_hex(digits, seed >> 32U);
    file = sys::create_temporary(target.temporary.c_str(), target.path.c_str());
    if (file == sys::no_file && errno != EEXIST) {
      break;
    }
  }
  return file;
}

OutputResult rewrite_in_place(const Replacement& target, std::string_view bytes) {
  switch (sys::rewrite_in_place(target.path.c_str(), target.existing->id, bytes)) {
    case sys::Rewrite::done:
      return {OutputStatus::written};
    case sys::Rewrite::failed:
      return {OutputStatus::cannot_write};
    case sys::Rewrite::not_opened:
      break;
  }
  return {OutputStatus::cannot_create};
}

}  // namespace

Replacement plan_replacement(std::string_view directory, std::string path) {
  std::string temporary(directory);
  temporary.append(temporary_prefix).append(name_digits, '0').append(".tmp");
  std::optional<sys::Entry> existing = sys::look_at(path.c_str());
  return {std::move(path), std::move(temporary), existing};
}

OutputResult replace_file(Replacement& target, std::string_view bytes) {
  const bool existing_file = target.existing && target.existing->regular_file;
  // A file kept read-only is not replaced, as it could not be written.
  if (existing_file && !target.existing->writable) {
    return {OutputStatus::cannot_create};
  }
  const sys::Fd file = create_unique_temporary(target);
  if (file == sys::no_file) {
    return existing_file && sys::refused_by_folder() ? rewrite_in_place(target, bytes)
                                                     : OutputResult{OutputStatus::cannot_create};
  }
  bool written = sys::write_all(file, bytes);
  if (written) {
    sys::take_attributes(file, target.existing, target.path.c_str());
    written = sys::flush_file(file);
  }
  const bool closed = sys::close_file(file);
  if (written && closed) {
    const sys::Renamed renamed = sys::rename_temporary(existing_file);
    if (renamed.renamed) {
      return {renamed.durable ? OutputStatus::written : OutputStatus::cannot_write};
    }
  }
  // A rename that fails is a name that cannot be created, such as a
  // directory or a device.
  const OutputStatus status =
      written && closed ? OutputStatus::cannot_create : OutputStatus::cannot_write;
  return {status, !sys::remove_temporary()};
}

}  // namespace wexal
