// The account table qbx_accounts (us-east-1): the store session, the reads, the contact
// update and the search. Failures that the callers cannot handle end the process here with
// a fatal log line; the scan and the update's lost race are returned to the caller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aws/dynamodb_client.h"
#include "aws/session.h"
#include "base/result.h"

namespace quillet::awsservices {

// One item of the table, by attribute name.
using AccountRecord = aws::Item;

inline constexpr char kTableName[] = "qbx_accounts";
inline constexpr char kRegion[] = "us-east-1";

// Opens the store session from the AWS default chain; a failure ends the process.
std::unique_ptr<aws::Session> GetSession();

// Reads the record keyed by the account ID, byte for byte. No record is no failure; a
// failed request ends the process.
aws::GetItemResponse GetQBXAccountAccountId(aws::Session& session, const std::string& account_id);

// Chooses the records of each page that a scan keeps; null keeps them all.
using RecordFilter = std::function<bool(const AccountRecord&)>;

// Reads every page of the table in order and gives the records that `keep` accepts, page by
// page, so that the records left out are never held beyond their page. On a failure the
// error's text is logged once (the run goes on) and the error is returned with no records.
base::Result<std::vector<AccountRecord>, aws::Error> ScanQBXAccounts(
    aws::Session& session, const RecordFilter& keep = nullptr);

// Whether UpdateContacts wrote the item or found it changed since it was read.
struct UpdateOutcome {
  bool written = false;            // false: the item changed since the read; nothing written
  aws::UpdateItemResponse answer;  // the new values of the written attributes
};

// Writes the three contact attributes of the account in the read's answer in one update,
// only if both contact sets are still as they were read. An empty list removes its
// attribute instead of writing an empty set. A failed request ends the process.
UpdateOutcome UpdateContacts(aws::Session& session, const aws::GetItemResponse& read,
                             const std::vector<std::string>& owner_emails,
                             const std::vector<std::string>& owner_names,
                             const std::vector<std::string>& technical_emails);

// The records whose owner or technical contacts, in their readable rendering, contain one
// of the search texts regardless of letter case; in scan order, each once. A failed scan
// ends the process after its error text was logged by the scan.
std::vector<AccountRecord> ScanQBXAccountsEmail(aws::Session& session,
                                                const std::vector<std::string>& search_texts);

}  // namespace quillet::awsservices
