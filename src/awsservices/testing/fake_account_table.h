// A fake account table for tests: items held in memory, answered the way DynamoDB answers the
// requests the program sends (paged scans, the SET/REMOVE updates with their condition, the
// refusal of empty or repeating string sets). Hooks stand in for other writers and for a
// service that misbehaves; every request is recorded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "awsservices/account_table.h"

namespace quillet::awsservices {

class FakeAccountTable : public AccountTable {
 public:
  // Runs before a request of the named operation ("GetItem", "Scan", "UpdateItem") is
  // answered; it may change the items, as another writer would, and may give an error to
  // answer with instead.
  using BeforeRequest = std::function<base::Result<void, aws::Error>(const std::string& operation,
                                                                     FakeAccountTable&)>;

  // Requests beyond this many are answered with an error, so that a loop ends.
  static constexpr std::size_t kRequestLimit = 1000;

  // The items in scan order; each is keyed by its account_id S value.
  std::vector<aws::Item> items;
  // Items per scan page (of a segment's items, when the scan names a segment).
  std::size_t page_size = 100;
  BeforeRequest before_request;
  // Change an answer before it is given (a service that answers wrongly).
  std::function<void(const aws::GetItemRequest&, aws::GetItemResponse&)> edit_get_answer;
  std::function<void(const aws::ScanRequest&, aws::ScanResponse&)> edit_scan_answer;

  // The requests received, in order.
  std::vector<std::string> operations;
  std::vector<aws::GetItemRequest> gets;
  std::vector<aws::ScanRequest> scans;
  std::vector<aws::UpdateItemRequest> updates;
  // The number of updates that changed an item.
  int writes = 0;

  // The item whose account_id is the text, or nullptr.
  aws::Item* Find(const std::string& account_id);

  base::Result<aws::GetItemResponse, aws::Error> GetItem(
      const aws::GetItemRequest& request) override;
  // Reads the scans one page of each in turn. A segment of N is the run of items from
  // size * segment / N up to size * (segment + 1) / N in scan order.
  base::Result<void, aws::Error> ScanPages(std::span<const aws::ScanRequest> requests,
                                           std::span<const aws::ScanVisitor> visitors) override;
  base::Result<aws::UpdateItemResponse, aws::Error> UpdateItem(
      const aws::UpdateItemRequest& request) override;

 private:
  base::Result<aws::ScanResponse, aws::Error> scanPage(const aws::ScanRequest& request);
  base::Result<void, aws::Error> before(const std::string& operation);
};

// A service error as DynamoDB sends it (status 400, a request ID).
aws::Error FakeServiceError(std::string code, std::string message);

}  // namespace quillet::awsservices
