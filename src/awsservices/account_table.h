// The account table as the jobs reach it: the DynamoDB requests they send (a read, scans of
// every page side by side, an update), behind an interface so that tests hand the jobs a fake
// table. DynamoDbAccountTable sends them to the table's region through a session.
#pragma once

#include <span>

#include "aws/dynamodb_client.h"
#include "aws/error.h"
#include "aws/session.h"
#include "base/result.h"

namespace quillet::awsservices {

class AccountTable {
 public:
  virtual ~AccountTable() = default;

  // Each request is sent as it is and answered as DynamoDB answers it.
  virtual base::Result<aws::GetItemResponse, aws::Error> GetItem(
      const aws::GetItemRequest& request) = 0;
  // Scans every page of each request from its start key, the requests side by side, each
  // handed to its visitor, as aws::DynamoDbClient::ScanPages does.
  // REQUIRES: as many visitors as requests.
  virtual base::Result<void, aws::Error> ScanPages(std::span<const aws::ScanRequest> requests,
                                                   std::span<const aws::ScanVisitor> visitors) = 0;
  virtual base::Result<aws::UpdateItemResponse, aws::Error> UpdateItem(
      const aws::UpdateItemRequest& request) = 0;
};

// The table in DynamoDB, region us-east-1 whatever region the session names.
// The session must outlive the table.
class DynamoDbAccountTable : public AccountTable {
 public:
  explicit DynamoDbAccountTable(aws::Session& session);

  base::Result<aws::GetItemResponse, aws::Error> GetItem(
      const aws::GetItemRequest& request) override;
  base::Result<void, aws::Error> ScanPages(std::span<const aws::ScanRequest> requests,
                                           std::span<const aws::ScanVisitor> visitors) override;
  base::Result<aws::UpdateItemResponse, aws::Error> UpdateItem(
      const aws::UpdateItemRequest& request) override;

 private:
  aws::DynamoDbClient client_;
};

}  // namespace quillet::awsservices
