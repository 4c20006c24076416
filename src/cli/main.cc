// wexal: converts a text file into a TI-89 text variable file (.89t).

#include <span>
#include <vector>

#include "run.h"

int main(int argc, char* argv[]) {
  const std::span<char*> given(argv, static_cast<std::size_t>(argc));
  wexal::end_on_out_of_memory(argc > 1 ? given[1] : "");
  std::vector<wexal::Argument> args;
  for (const char* arg : given.subspan(1)) {
    args.push_back({arg});
  }
  return wexal::run(args);
}
