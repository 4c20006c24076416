// Speed of the work per byte: reading and encoding a text, and summing a
// body. Run build/bench/wexal_benchmarks; see bench/compare.sh for whole
// runs against cp.

#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "cli/text_reader.h"
#include "ti89/text_body.h"
#include "ti89/text_variable_file.h"

namespace {

namespace ti89 = wexal::ti89;

// 64,000 bytes of CR LF lines of `line_length` bytes of text each.
std::string crlf_text(std::size_t line_length) {
  std::string text;
  while (text.size() + line_length + 2 <= 64000) {
    text.append(line_length, 'x').append("\r\n");
  }
  text.append(64000 - text.size(), 'y');
  return text;
}

void BM_ReadAndEncode(benchmark::State& state) {
  const std::string input = crlf_text(static_cast<std::size_t>(state.range(0)));
  const int file = memfd_create("input", 0);
  if (file < 0 || write(file, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    state.SkipWithError("no memory file");
    return;
  }
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    lseek(file, 0, SEEK_SET);
    wexal::TextRead read = wexal::read_text(file, ti89::max_text_body_size);
    const std::optional<std::string> body = ti89::encode_text_body(std::move(read.text));
    benchmark::DoNotOptimize(body->data());
  }
  close(file);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
// Line lengths: short notes, typical prose, one long line.
BENCHMARK(BM_ReadAndEncode)->Arg(10)->Arg(60)->Arg(63998);

void BM_TextChecksum(benchmark::State& state) {
  const std::string body = ti89::encode_text_body(crlf_text(10)).value();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(ti89::text_checksum(body, 0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_TextChecksum);

}  // namespace

BENCHMARK_MAIN();
