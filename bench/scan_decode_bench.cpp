// Decoding a 1 MB Scan answer into items with the codec the DynamoDB client uses; the figure
// to watch is bytes per second of answer JSON.
#include <benchmark/benchmark.h>

#include "accounts.h"
#include "aws/core/http.h"
#include "aws/dynamodb/dynamodb_codec.h"

namespace quillet::bench {
namespace {

constexpr std::size_t kPageBytes = std::size_t{1} << 20;

// An answer as the transport leaves it: the body with spare room after it.
aws::HttpResponse scanAnswer() {
  aws::HttpResponse response{.status_code = 200, .headers = {}, .body = {}};
  std::string json = ScanResponseOfSize(kPageBytes);
  response.body.reserve(json.size() + aws::kBodyPadding);
  response.body = json;
  return response;
}

void BM_DecodeScanPage(benchmark::State& state) {
  const aws::HttpResponse answer = scanAnswer();
  std::size_t items = 0;
  for (auto _ : state) {
    auto decoded = aws::DecodeScanResponse(answer);
    if (!decoded.ok()) {
      state.SkipWithError(decoded.error().Text().c_str());
      return;
    }
    items = decoded.value().items.size();
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.body.size()));
  state.counters["items"] = static_cast<double>(items);
  state.counters["page_bytes"] = static_cast<double>(answer.body.size());
}
BENCHMARK(BM_DecodeScanPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quillet::bench
