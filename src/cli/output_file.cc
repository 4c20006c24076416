#include "output_file.h"

#include <cstdint>
#include <span>

#include "ti89/hex.h"
#include "write_in_place.h"

namespace wexal {

namespace {

constexpr std::string_view temporary_prefix = "wexal-";
constexpr std::string_view temporary_suffix = ".tmp";
constexpr std::size_t name_digits = 8;
constexpr int name_attempts = 100;

// Tries temporary names until `attempt` finds one free: another run, or a
// file planted by another user, may hold any one of them.
template <typename Attempt>
sys::Refusal with_free_name(Replacement& target, Attempt attempt) {
  const std::span<char> digits(target.temporary.data() + temporary_prefix.size(), name_digits);
  std::uint64_t seed = sys::process_seed();
  sys::Refusal refusal = sys::Refusal::name_taken;
  for (int tries = 0; tries < name_attempts && refusal == sys::Refusal::name_taken; ++tries) {
    seed = (seed * 6364136223846793005U) + 1442695040888963407U;
    put_hex(digits, seed >> 32U);
    refusal = attempt();
  }
  return refusal;
}

sys::Replacing what_is_replaced(const Replacement& target) {
  if (!target.existing) {
    return sys::Replacing::nothing;
  }
  return target.existing->regular_file ? sys::Replacing::regular_file : sys::Replacing::other_entry;
}

bool replaces_file(const Replacement& target) {
  return what_is_replaced(target) == sys::Replacing::regular_file;
}

// The new file's bytes and what it takes over from the old, on the disk.
bool fill(sys::Fd file, const Replacement& target, std::string_view bytes) {
  return sys::write_all(file, bytes) &&
         sys::give_attributes(file, target.existing, target.folder, target.name) &&
         sys::flush_file(file);
}

OutputResult named(const Replacement& target) {
  return {sys::flush_folder(target.folder) ? OutputStatus::written : OutputStatus::cannot_write};
}

OutputResult rewrite_in_place(const Replacement& target, std::string_view bytes) {
  switch (wexal::rewrite_in_place(system_calls, target.path.c_str(), target.existing->id, bytes)) {
    case Rewrite::done:
      return {OutputStatus::written};
    case Rewrite::failed:
      return {OutputStatus::cannot_write};
    case Rewrite::in_use:
      return {OutputStatus::in_use};
    case Rewrite::not_opened:
      break;
  }
  return {OutputStatus::cannot_create};
}

// What is left when the folder refuses the new file or its name.
OutputResult refused(const Replacement& target, sys::Refusal refusal, std::string_view bytes) {
  return refusal == sys::Refusal::by_folder && replaces_file(target)
             ? rewrite_in_place(target, bytes)
             : OutputResult{OutputStatus::cannot_create};
}

// The way where the system has no unnamed files: a private file under a
// temporary name, which every ending signal removes.
OutputResult replace_through_temporary(Replacement& target, std::string_view bytes) {
  sys::Fd file = sys::no_file;
  const sys::Refusal created = with_free_name(target, [&] {
    const sys::Created attempt =
        sys::create_temporary(target.folder, target.temporary, target.name);
    file = attempt.file;
    return attempt.refusal;
  });
  if (file == sys::no_file) {
    return refused(target, created, bytes);
  }
  const bool written = fill(file, target, bytes);
  const bool closed = sys::close_file(file);
  if (written && closed) {
    const sys::Refusal renamed = sys::rename_temporary(target.folder, what_is_replaced(target));
    if (renamed == sys::Refusal::none) {
      return named(target);
    }
    if (renamed == sys::Refusal::by_folder && replaces_file(target)) {
      const bool removed = sys::remove_temporary(target.folder);
      OutputResult in_place = rewrite_in_place(target, bytes);
      in_place.left_behind = !removed;
      return in_place;
    }
  }
  // A rename that fails is a name that cannot be created, such as a
  // directory or a device.
  const OutputStatus status =
      written && closed ? OutputStatus::cannot_create : OutputStatus::cannot_write;
  return {status, !sys::remove_temporary(target.folder)};
}

// Names the complete unnamed file over the output: straight where nothing
// stood there and still nothing does, else through a free temporary name.
sys::Naming name_unnamed(sys::Fd file, Replacement& target) {
  sys::Replacing replacing = what_is_replaced(target);
  if (replacing == sys::Replacing::nothing) {
    const sys::Naming naming =
        sys::name_unnamed(file, target.folder, target.temporary, target.name, replacing);
    if (naming.refusal != sys::Refusal::name_taken) {
      return naming;
    }
    // Another run named its file there first: this one replaces it.
    replacing = sys::Replacing::other_entry;
  }
  sys::Naming naming;
  naming.refusal = with_free_name(target, [&] {
    naming = sys::name_unnamed(file, target.folder, target.temporary, target.name, replacing);
    return naming.refusal;
  });
  return naming;
}

OutputResult replace_in(Replacement& target, std::string_view bytes) {
  const sys::Created unnamed = sys::create_unnamed(target.folder);
  if (unnamed.refusal == sys::Refusal::not_supported) {
    return replace_through_temporary(target, bytes);
  }
  if (unnamed.file == sys::no_file) {
    return refused(target, unnamed.refusal, bytes);
  }
  const bool written = fill(unnamed.file, target, bytes);
  const sys::Naming naming =
      written ? name_unnamed(unnamed.file, target) : sys::Naming{sys::Refusal::other};
  // Closing ends an unnamed file that was not named. One that was is
  // flushed already: a failing close loses nothing of it.
  static_cast<void>(sys::close_file(unnamed.file));
  if (!written) {
    return {OutputStatus::cannot_write};
  }
  switch (naming.refusal) {
    case sys::Refusal::none:
      return named(target);
    case sys::Refusal::not_supported:
      return replace_through_temporary(target, bytes);
    default: {
      OutputResult result = refused(target, naming.refusal, bytes);
      result.left_behind = naming.left_behind;
      return result;
    }
  }
}

}  // namespace

Replacement plan_replacement(std::string path) {
  Replacement target;
  const std::size_t name_start = sys::entry_name_start(path);
  target.folder.path = path.substr(0, name_start);
  target.name = path.substr(name_start);
  target.temporary.append(temporary_prefix).append(name_digits, '0').append(temporary_suffix);
  target.existing = sys::look_at(path.c_str());
  target.path = std::move(path);
  return target;
}

OutputResult replace_file(Replacement& target, std::string_view bytes) {
  // A file kept read-only is not replaced, as it could not be written.
  if (!sys::path_fits(target.path) || (replaces_file(target) && !target.existing->writable)) {
    return {OutputStatus::cannot_create};
  }
  // Opened before anything is created: a run that has no file descriptor
  // left for it fails here, not after the new name is in place unflushed.
  if (!sys::open_folder(target.folder)) {
    return {OutputStatus::cannot_create};
  }
  const OutputResult result = replace_in(target, bytes);
  sys::close_folder(target.folder);
  return result;
}

}  // namespace wexal
