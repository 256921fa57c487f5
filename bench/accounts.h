// Made-up account records for the benchmarks, shaped like the items of the account table:
// a 12-digit ID, a label, a root address, and 2 to 6 owner and technical addresses each.
// The same seed always gives the same records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "aws/attribute_value.h"

namespace quillet::bench {

// `count` records made from `seed`.
std::vector<aws::Item> MakeAccounts(std::size_t count, std::uint32_t seed = 1);

// A Scan answer body holding `items`, with Count, ScannedCount and a LastEvaluatedKey, as the
// service writes it.
std::string ScanResponseJson(const std::vector<aws::Item>& items);

// A Scan answer body of whole made-up records, the first that reaches `min_bytes`.
std::string ScanResponseOfSize(std::size_t min_bytes, std::uint32_t seed = 1);

}  // namespace quillet::bench
