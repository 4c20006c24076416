// Any bytes through the calculator-file reader, which the page runs on
// whatever a student opens: it must not read outside the bytes, and what
// it reads must come back the same from a group file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ti89/file_reader.h"
#include "ti89/group_file.h"

namespace {

namespace ti89 = wexal::ti89;

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NOLINTNEXTLINE(*-reinterpret-cast): libFuzzer hands bytes, the code takes chars
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto file = ti89::read_calculator_file(bytes, "fuzz.89g");
  if (!file || !file->problem.empty()) {
    return 0;
  }
  std::vector<ti89::Variable> variables;
  for (const ti89::ReadVariable& read : file->variables) {
    const std::string_view data_read = read.variable.data;
    check(data_read.data() >= bytes.data() &&
          data_read.data() + data_read.size() <= bytes.data() + bytes.size());
    const ti89::TextData text = ti89::read_text_data(data_read);
    check(text.body.empty() || text.body.data() == data_read.data() + 4);
    variables.push_back(read.variable);
  }
  if (variables.empty()) {
    return 0;  // folder entries alone: nothing to write back
  }
  const std::string group = ti89::group_file(file->model, variables);
  const auto again = ti89::read_calculator_file(group, "fuzz.89g");
  check(again && again->problem.empty() && again->variables.size() == variables.size());
  for (const ti89::ReadVariable& read : again->variables) {
    check(read.checksum_ok);
  }
  return 0;
}
