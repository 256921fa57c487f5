#include "awsservices/account_table.h"

#include "awsservices/dynamodb.h"

namespace quillet::awsservices {

DynamoDbAccountTable::DynamoDbAccountTable(aws::Session& session) : client_(session, kRegion) {}

base::Result<aws::GetItemResponse, aws::Error> DynamoDbAccountTable::GetItem(
    const aws::GetItemRequest& request) {
  return client_.GetItem(request);
}

base::Result<void, aws::Error> DynamoDbAccountTable::ScanPages(
    std::span<const aws::ScanRequest> requests, std::span<const aws::ScanVisitor> visitors) {
  return client_.ScanPages(requests, visitors);
}

base::Result<aws::UpdateItemResponse, aws::Error> DynamoDbAccountTable::UpdateItem(
    const aws::UpdateItemRequest& request) {
  return client_.UpdateItem(request);
}

}  // namespace quillet::awsservices
