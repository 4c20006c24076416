/*
 * Reads a variable file through libtifiles2 and copies its first entry into strings of its own, so
 * the result outlives the library's content object.
 */
#include "tifiles_reader.h"

// The library's headers are C99 and use `restrict`, which C++ spells
// differently.
#define restrict __restrict__
#include <tifiles.h>
#undef restrict

#include <iterator>

namespace wexal::test {

namespace {

// Pairs the library's init with one exit; a copy would run the exit a second time.
struct Library {
  Library() { tifiles_library_init(); }
  ~Library() { tifiles_library_exit(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Library(Library&&) = delete;
  Library& operator=(Library&&) = delete;
};

}  // namespace

std::optional<TifilesView> read_with_tifiles(const std::string& path) {
  // Built on the first call and kept until the program ends, so init comes before the first use.
  static const Library library;
  if (tifiles_file_get_model(path.c_str()) != CALC_TI89) {
    return std::nullopt;
  }
  FileContent* content = tifiles_content_create_regular(CALC_TI89);
  if (content == nullptr) {
    return std::nullopt;
  }
  std::optional<TifilesView> view;
  // A failed read leaves view empty, yet still reaches the delete below.
  if (tifiles_file_read_regular(path.c_str(), content) == 0) {
    view.emplace();
    view->is_ti89 = content->model == CALC_TI89;
    view->comment = std::data(content->comment);
    view->entry_count = content->num_entries;
    view->checksum = content->checksum;
    view->stored_checksum = content->stored_checksum;
    if (content->num_entries > 0 && content->entries[0] != nullptr) {
      const VarEntry& entry = *content->entries[0];
      view->folder = std::data(entry.folder);
      view->name = std::data(entry.name);
      view->type = entry.type;
      // Copied by size, since the data may hold zero bytes.
      view->data.assign(entry.data, entry.data + entry.size);
    }
  }
  tifiles_content_delete_regular(content);
  return view;
}

}  // namespace wexal::test
