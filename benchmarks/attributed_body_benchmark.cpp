// Throughput of the two archived-body readers over a body of typical size:
// about 300 bytes, one attributed string with one attribute run.
#include <benchmark/benchmark.h>

#include <string>

#include "MessagesFolderWriter.h"
#include "QuorvelKit/AttributedBody.h"

namespace {

const std::string& typicalBody() {
  static const std::string body =
      quorvel::fixtures::archivedAttributedString(std::string(142, 'w') + " — see you at 5 👍");
  return body;
}

void BM_Unarchive(benchmark::State& state) {
  const std::string& body = typicalBody();
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::AttributedBody::unarchive(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  state.counters["body_bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_Unarchive);

void BM_Scan(benchmark::State& state) {
  const std::string& body = typicalBody();
  for (auto _ : state) benchmark::DoNotOptimize(quorvel::AttributedBody::scan(body));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Scan);

}  // namespace

BENCHMARK_MAIN();
