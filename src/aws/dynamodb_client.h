// A DynamoDB client over the JSON protocol: GetItem, Scan (one page per call, or every page
// with the next request overlapping the current page's decoding, for one scan or several side by
// side) and UpdateItem. Requests are signed with the session's credentials, retried as the AWS
// SDKs do, and sent over the session's HTTP connections (one per scan read side by side).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "aws/attribute_value.h"
#include "aws/error.h"
#include "aws/session.h"
#include "base/result.h"

namespace quillet::aws {

struct GetItemRequest {
  std::string table_name{};
  Item key{};
  bool consistent_read = false;  // ask for a strongly consistent read
};
struct GetItemResponse {
  std::optional<Item> item{};  // nullopt when the table has no such item
};

// One slice of a table's key space, of `total` slices that together hold every item once.
struct ScanSegment {
  int segment = 0;  // 0 .. total - 1
  int total = 1;
};

struct ScanRequest {
  std::string table_name{};
  std::optional<Item> exclusive_start_key{};
  std::optional<ScanSegment> segment{};  // nullopt: the whole table
};
struct ScanResponse {
  std::vector<Item> items{};
  std::optional<Item> last_evaluated_key{};  // set when more pages follow
};

// What a scan of many pages hands its caller, page by page, so that only the records the caller
// keeps outlive their page.
struct ScanVisitor {
  // Gets each page's LastEvaluatedKey (nullopt on the last page) before the page's items;
  // false ends the scan there, without the page's items (a request already sent ahead for the
  // next page is given up unanswered).
  std::function<bool(const std::optional<Item>& last_evaluated_key)> page;
  // Gets the page's items one at a time, in order; it may move from the item.
  std::function<void(Item& item)> item;
};

struct UpdateItemRequest {
  std::string table_name{};
  Item key{};
  std::string update_expression{};
  std::string condition_expression{};          // empty: none is sent
  AttributeMap expression_attribute_values{};  // empty: none are sent
  std::string return_values{};                 // empty: none is sent
};
struct UpdateItemResponse {
  Item attributes{};
};

class DynamoDbClient {
 public:
  // The client uses the session's settings with the given region; the session must
  // outlive the client.
  DynamoDbClient(Session& session, std::string region);

  base::Result<GetItemResponse, Error> GetItem(const GetItemRequest& request);
  base::Result<ScanResponse, Error> Scan(const ScanRequest& request);
  // Scans from the request's start key to the last page, or until the visitor stops it. As soon
  // as a page's LastEvaluatedKey is known (read off the answer's end as it arrives, else once
  // the answer is parsed) the next page's request goes out, and the page is checked, decoded
  // and handed over while it travels. Gives the first page's error (each page is
  // retried as Scan is), after the items of the pages before it.
  base::Result<void, Error> ScanPages(const ScanRequest& request, const ScanVisitor& visitor);
  // Runs several such scans side by side (the segments of one table, say): requests[i] is read
  // over its own connection and handed to visitors[i], page by page, one page of each scan in
  // turn. The first error of any scan ends them all and is given back.
  // REQUIRES: as many visitors as requests.
  base::Result<void, Error> ScanPages(std::span<const ScanRequest> requests,
                                      std::span<const ScanVisitor> visitors);
  base::Result<UpdateItemResponse, Error> UpdateItem(const UpdateItemRequest& request);

 private:
  Session& session_;
  std::string region_;
};

}  // namespace quillet::aws
