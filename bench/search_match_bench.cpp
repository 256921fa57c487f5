// The search's matching over the records of a scan: 10,000 records, 3 search texts, through
// the same test the search uses (render, lower-case, find).
#include <benchmark/benchmark.h>

#include "accounts.h"
#include "awsservices/match.h"
#include "base/text.h"

namespace quillet::bench {
namespace {

constexpr std::size_t kRecords = 10000;

void BM_SearchMatch(benchmark::State& state) {
  const std::vector<aws::Item> records = MakeAccounts(kRecords);
  // One text found in a few records, one in many, one in none: most records are tried
  // against all three.
  std::vector<std::string> texts;
  for (const char* text : {"Kwame.Ström@", "O'BRIEN", "nobody@example.org"}) {
    texts.push_back(base::ToLower(text));
  }
  awsservices::MatchScratch scratch;
  std::size_t matched = 0;
  for (auto _ : state) {
    matched = 0;
    for (const auto& record : records) {
      if (awsservices::MatchesSearch(record, texts, scratch)) ++matched;
    }
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
  state.counters["matched"] = static_cast<double>(matched);
}
BENCHMARK(BM_SearchMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillet::bench
