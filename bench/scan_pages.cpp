// For scale beside the floor: open a session the way quillet does, fetch every page of
// qbx_accounts with the DynamoDB client's one-page Scan (each page fetched, then decoded, with
// nothing overlapped), and discard them. Prints the number of pages and items on standard
// error; exits 1 with the error text on a failure.
#include <cstdio>
#include <string>
#include <utility>

#include "aws/dynamodb_client.h"
#include "aws/session.h"
#include "base/system.h"

int main() {
  using namespace quillet;
  auto session = aws::NewSession(base::RealSystem());
  if (!session.ok()) {
    std::fprintf(stderr, "%s\n", session.error().Text().c_str());
    return 1;
  }
  aws::DynamoDbClient client(*session.value(), "us-east-1");
  aws::ScanRequest request{.table_name = "qbx_accounts", .exclusive_start_key = std::nullopt};
  std::size_t pages = 0, items = 0;
  while (true) {
    auto page = client.Scan(request);
    if (!page.ok()) {
      std::fprintf(stderr, "%s\n", page.error().Text().c_str());
      return 1;
    }
    ++pages;
    items += page.value().items.size();
    if (!page.value().last_evaluated_key) break;
    request.exclusive_start_key = std::move(page.value().last_evaluated_key);
  }
  std::fprintf(stderr, "scan_pages: %zu pages, %zu items\n", pages, items);
  return 0;
}
