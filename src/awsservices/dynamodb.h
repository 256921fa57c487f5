// The account table qbx_accounts (us-east-1): the store session, the reads, the contact
// update and the search. Failures come back as values: kService for a request that failed
// (the AWS error's text), kConflict for an update that found the item changed since it was
// read, kUnexpectedData for a scan that made no progress.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aws/dynamodb_client.h"
#include "aws/session.h"
#include "awsservices/account_table.h"
#include "base/result.h"

namespace quillet::awsservices {

// One item of the table, by attribute name.
using AccountRecord = aws::Item;

inline constexpr char kTableName[] = "qbx_accounts";
inline constexpr char kRegion[] = "us-east-1";

// The attributes the program reads or writes; account_id is the table's key.
inline constexpr char kAccountIdAttribute[] = "account_id";
inline constexpr char kAccountLabelAttribute[] = "account_label";
inline constexpr char kAccountEmailAttribute[] = "account_email";
inline constexpr char kOwnerEmailsAttribute[] = "account_owner_emails";
inline constexpr char kTechnicalEmailsAttribute[] = "technical_emails";
inline constexpr char kOwnerNamesAttribute[] = "account_owners";

// Opens the store session from the AWS default chain; fails with the AWS error's text.
base::Result<std::unique_ptr<aws::Session>> GetSession();

// Reads the record keyed by the account ID, byte for byte. No record is no failure.
base::Result<aws::GetItemResponse> GetQBXAccountAccountId(AccountTable& table,
                                                          const std::string& account_id);

// Chooses the records of each page that a scan keeps; null keeps them all.
using RecordFilter = std::function<bool(const AccountRecord&)>;

// Reads every page of the table in order and gives the records that `keep` accepts, page by
// page, so that the records left out are never held beyond their page. A page that ends at a
// key the scan already started from is a failure (it would never end). On a failure the
// error's text is logged once as a notice (the run goes on) and returned with no records.
base::Result<std::vector<AccountRecord>> ScanQBXAccounts(AccountTable& table,
                                                         const RecordFilter& keep = nullptr);

// Writes the three contact attributes of the account in one update keyed by account_id,
// only if the item still holds both contact sets as `read` holds them; otherwise nothing is
// written and the result is kConflict. An empty list removes its attribute instead of
// writing an empty set. Gives the new values of the written attributes.
base::Result<aws::UpdateItemResponse> UpdateContacts(
    AccountTable& table, const std::string& account_id, const AccountRecord& read,
    const std::vector<std::string>& owner_emails, const std::vector<std::string>& owner_names,
    const std::vector<std::string>& technical_emails);

// Hands each record whose owner or technical contacts, in their readable rendering, contain
// one of the search texts regardless of letter case to `found`, in scan order, each once, as
// the scan reads it, so that the caller keeps only what it needs of it. Fails as
// ScanQBXAccounts does, whose notice has then already named the error; `found` has then seen
// the matches of the pages before the failing one.
base::Status ScanQBXAccountsEmail(AccountTable& table, const std::vector<std::string>& search_texts,
                                  const std::function<void(const AccountRecord&)>& found);

}  // namespace quillet::awsservices
