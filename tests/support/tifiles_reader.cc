/*
 * Lets tests read and write calculator files through libtifiles2 without seeing the library's own
 * types. A read copies what the library found into a TifilesView. The two writers build the
 * library's content from plain strings and have it write the file. All three start the library
 * first, and delete the content they created whether or not the library call succeeds. One table
 * of models serves both directions, from the library's number to a name and back.
 */
#include "tifiles_reader.h"

// The library's headers are C99 and use `restrict`, which C++ spells
// differently.
#define restrict __restrict__
#include <tifiles.h>
#undef restrict

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace wexal::test {

namespace {

// Ties the library's start and exit to one object's lifetime. Copies and moves are deleted because
// a second object's destructor would call the exit again.
struct Library {
  Library() { tifiles_library_init(); }
  ~Library() { tifiles_library_exit(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Library(Library&&) = delete;
  Library& operator=(Library&&) = delete;
};

// The function's static is built on the first call and destroyed at program exit, so later calls
// cost nothing and the library is started once.
void start_library() { static const Library library; }

constexpr std::array<std::pair<CalcModel, const char*>, 4> models = {
    {{CALC_TI89, "ti89"}, {CALC_TI92P, "ti92p"}, {CALC_V200, "v200"}, {CALC_TI92, "ti92"}}};

std::string model_name(CalcModel model) {
  for (const auto& [calc, name] : models) {
    if (calc == model) {
      return name;
    }
  }
  // A model outside the table is given as its number in decimal, so a test still sees which one it
  // was.
  return std::to_string(static_cast<int>(model));
}

// The strings are copies, so the result outlives the library's content. Data is taken by its size
// and may hold zero bytes, while folder and name end at their first zero.
TifilesEntry entry_of(const VarEntry& entry) {
  return {std::data(entry.folder), std::data(entry.name), entry.type, entry.attr,
          std::string(entry.data, entry.data + entry.size)};
}

}  // namespace

std::optional<TifilesView> read_with_tifiles(const std::string& path) {
  start_library();
  const CalcModel model = tifiles_file_get_model(path.c_str());
  if (model == CALC_NONE) {
    return std::nullopt;
  }
  FileContent* content = tifiles_content_create_regular(model);
  if (content == nullptr) {
    return std::nullopt;
  }
  std::optional<TifilesView> view;
  // On a failed read the view stays nullopt, yet the content is still deleted below.
  if (tifiles_file_read_regular(path.c_str(), content) == 0) {
    view.emplace();
    view->model = model_name(model);  // the content says TI-92 Plus for a Voyage 200
    view->is_ti89 = content->model == CALC_TI89;
    view->comment = std::data(content->comment);
    view->entry_count = content->num_entries;
    view->checksum = content->checksum;
    view->stored_checksum = content->stored_checksum;
    for (unsigned i = 0; i < content->num_entries; ++i) {
      view->entries.push_back(entry_of(*content->entries[i]));
    }
    // Without entries the first entry's fields keep their defaults.
    if (!view->entries.empty()) {
      view->folder = view->entries[0].folder;
      view->name = view->entries[0].name;
      view->type = view->entries[0].type;
      view->data = view->entries[0].data;
    }
  }
  tifiles_content_delete_regular(content);
  return view;
}

namespace {

// The reverse of model_name for the table's names: "v200" gives CALC_V200. A name not in the table
// gives CALC_NONE.
CalcModel calc_model(const std::string& model) {
  CalcModel calc = CALC_NONE;
  for (const auto& [known, name] : models) {
    calc = model == name ? known : calc;
  }
  return calc;
}

}  // namespace

bool write_backup_with_tifiles(const std::string& path, const std::string& model,
                               const std::string& data) {
  start_library();
  BackupContent* content = tifiles_content_create_backup(calc_model(model));
  if (content == nullptr) {
    return false;
  }
  // The bound of one less than the array's size leaves its last byte untouched, here and in the
  // copies below.
  std::strncpy(std::data(content->comment), "Backup file received by TiLP",
               std::size(content->comment) - 1);
  std::strncpy(std::data(content->rom_version), "2.09", std::size(content->rom_version) - 1);
  content->type = 0x1D;
  content->data_length = static_cast<uint32_t>(data.size());
  // The library frees it with g_free, which is free() since GLib 2.46.
  content->data_part =
      static_cast<uint8_t*>(std::malloc(data.size()));  // NOLINT(cppcoreguidelines-no-malloc)
  std::memcpy(content->data_part, data.data(), data.size());
  const bool written = tifiles_file_write_backup(path.c_str(), content) == 0;
  tifiles_content_delete_backup(content);
  return written;
}

bool write_with_tifiles(const std::string& path, const std::string& model,
                        const std::vector<TifilesEntry>& entries) {
  start_library();
  const CalcModel calc = calc_model(model);
  FileContent* content = tifiles_content_create_regular(calc);
  if (content == nullptr) {
    return false;
  }
  for (const TifilesEntry& entry : entries) {
    // The entry's buffer is allocated at the size of the data, which the memcpy below relies on.
    // Once added, the entry belongs to the content and is not freed on its own.
    VarEntry* made = tifiles_ve_create_alloc_data(static_cast<uint32_t>(entry.data.size()));
    std::strncpy(std::data(made->folder), entry.folder.c_str(), std::size(made->folder) - 1);
    std::strncpy(std::data(made->name), entry.name.c_str(), std::size(made->name) - 1);
    made->type = static_cast<uint8_t>(entry.type);
    made->attr = static_cast<FileAttr>(entry.attribute);
    std::memcpy(made->data, entry.data.data(), entry.data.size());
    made->size = static_cast<uint32_t>(entry.data.size());
    tifiles_content_add_entry(content, made);
  }
  const bool written = tifiles_file_write_regular(path.c_str(), content, nullptr) == 0;
  tifiles_content_delete_regular(content);
  return written;
}

}  // namespace wexal::test
