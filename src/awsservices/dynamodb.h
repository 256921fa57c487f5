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
#include "base/env.h"
#include "base/result.h"
#include "base/system.h"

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

// Opens the store session from the AWS default chain, reaching the files, helpers and
// environment through `system`; fails with the AWS error's text.
base::Result<std::unique_ptr<aws::Session>> GetSession(std::shared_ptr<base::System> system);

// Reads the record keyed by the account ID, byte for byte. No record is no failure.
base::Result<aws::GetItemResponse> GetQBXAccountAccountId(AccountTable& table,
                                                          const std::string& account_id);

// How many segments of the table a scan reads side by side, each over its own connection,
// unless the operator names another count in kScanSegmentsVariable; 1 reads the table in one
// sequence of pages.
inline constexpr int kDefaultScanSegments = 4;
inline constexpr int kMaxScanSegments = 64;
inline constexpr char kScanSegmentsVariable[] = "QUILLET_SCAN_SEGMENTS";

// The segment count that the environment names: kDefaultScanSegments when the variable is unset,
// else its value, which must be a whole number from 1 to kMaxScanSegments (kRefused otherwise,
// the value quoted in the message).
base::Result<int> ScanSegmentsSetting(const base::EnvReader& env);

// Gets a record of the table with the number of the segment that holds it.
using SegmentRecord = std::function<void(int segment, AccountRecord& record)>;

// Reads every record of the table in `segments` segments side by side and hands each to
// `record` as its page is read. Within a segment the records come in scan order, and the
// segments in their order (0, 1, ...) make up the table in the order of a scan in one segment.
// A page that ends at a key its segment already started from is a failure (it would never end).
// On a failure the error's text is logged once as a notice (the run goes on) and returned;
// `record` has then seen some records, which the caller must drop.
// REQUIRES: 1 <= segments <= kMaxScanSegments.
base::Status ScanQBXAccounts(AccountTable& table, int segments, const SegmentRecord& record);

// Writes the three contact attributes of the account in one update keyed by account_id,
// only if the item still holds both contact sets as `read` holds them; otherwise nothing is
// written and the result is kConflict. An empty list removes its attribute instead of
// writing an empty set. Gives the new values of the written attributes.
base::Result<aws::UpdateItemResponse> UpdateContacts(
    AccountTable& table, const std::string& account_id, const AccountRecord& read,
    const std::vector<std::string>& owner_emails, const std::vector<std::string>& owner_names,
    const std::vector<std::string>& technical_emails);

// Hands each record whose owner or technical contacts, in their readable rendering, contain
// one of the search texts regardless of letter case to `found`, each once, with its segment,
// as the scan of `segments` segments reads it (see ScanQBXAccounts), so that the caller keeps
// only what it needs of it. Fails as ScanQBXAccounts does, whose notice has then already named
// the error; `found` has then seen some of the matches.
base::Status ScanQBXAccountsEmail(
    AccountTable& table, const std::vector<std::string>& search_texts, int segments,
    const std::function<void(int segment, const AccountRecord&)>& found);

}  // namespace quillet::awsservices
