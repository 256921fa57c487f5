// A DynamoDB client over the JSON protocol: GetItem, Scan (one page per call) and
// UpdateItem. Requests are signed with the session's credentials, retried as the AWS SDKs
// do, and sent over the session's one HTTP connection.
#pragma once

#include <optional>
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
};
struct GetItemResponse {
  std::optional<Item> item{};  // nullopt when the table has no such item
};

struct ScanRequest {
  std::string table_name{};
  std::optional<Item> exclusive_start_key{};
};
struct ScanResponse {
  std::vector<Item> items{};
  std::optional<Item> last_evaluated_key{};  // set when more pages follow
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
  base::Result<UpdateItemResponse, Error> UpdateItem(const UpdateItemRequest& request);

 private:
  Session& session_;
  std::string region_;
};

}  // namespace quillet::aws
