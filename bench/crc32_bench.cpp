// The CRC-32 of a 1 MB Scan answer, as the DynamoDB client checks every answer, beside zlib's
// crc32 over the same bytes for comparison; the figure to watch is bytes per second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "accounts.h"
#include "aws/core/crypto.h"

namespace quillet::bench {
namespace {

const std::string& page() {
  static const std::string json = ScanResponseOfSize(std::size_t{1} << 20);
  return json;
}

void BM_Crc32(benchmark::State& state) {
  const std::string& json = page();
  for (auto _ : state) benchmark::DoNotOptimize(aws::Crc32(json));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Crc32Zlib(benchmark::State& state) {
  const std::string& json = page();
  const auto* bytes = reinterpret_cast<const Bytef*>(json.data());
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(0L, bytes, static_cast<uInt>(json.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
}
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quillet::bench
