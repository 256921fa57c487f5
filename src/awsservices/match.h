// The search's test of one account record: whether its owner or technical contacts, in their
// readable rendering and lower-cased, contain one of the search texts. Kept apart from the
// table operations so that the test runs on records alone.
#pragma once

#include <string>
#include <vector>

#include "awsservices/dynamodb.h"

namespace quillet::awsservices {

// Buffers MatchesSearch reuses from one record to the next, so that a search over many
// records allocates only while they grow.
struct MatchScratch {
  std::string rendering;
  std::string lowered;
};

// True when the rendering of account_owner_emails or technical_emails, lower-cased as by
// base::AppendLower, contains one of lowered_texts (already lower-cased). A missing
// attribute matches nothing.
bool MatchesSearch(const AccountRecord& record, const std::vector<std::string>& lowered_texts,
                   MatchScratch& scratch);

}  // namespace quillet::awsservices
