#include "contacts/display_accounts.h"

#include "awsservices/dynamodb.h"
#include "base/log.h"
#include "base/text.h"
#include "contacts/organisation.h"

namespace quillet::contacts {
namespace {

using awsservices::AccountRecord;

// The text of an S attribute; a missing attribute or one of another kind prints as "".
const std::string& textOf(const AccountRecord& record, const char* name) {
  static const std::string kEmpty;
  const std::string* text = aws::FindString(record, name);
  return text ? *text : kEmpty;
}

// One "\t\t<member>\n" line per member of a string-set attribute; none for other kinds.
void appendMembers(std::string& out, const AccountRecord& record, const char* name) {
  const aws::AttributeValue* value = aws::FindAttribute(record, name);
  const std::vector<std::string>* members = value ? value->AsStringSet() : nullptr;
  if (members == nullptr) return;
  for (const auto& member : *members) {
    out += "\t\t";
    base::AppendEscapedControls(out, member);
    out += '\n';
  }
}

// Appends the report block of one account: its account line, the notice for a root address
// outside the managed root-mail domain, and the owner and technical contact lines. Values from
// the table are written with their control characters escaped, so that no value can make a
// line of the report or move the operator's terminal.
void appendAccountBlock(std::string& out, const AccountRecord& record) {
  const std::string& root_email = textOf(record, awsservices::kAccountEmailAttribute);
  out += "\nAccount ";
  base::AppendEscapedControls(out, textOf(record, awsservices::kAccountIdAttribute));
  out += " [";
  base::AppendEscapedControls(out, textOf(record, awsservices::kAccountLabelAttribute));
  out += "] - root email [";
  base::AppendEscapedControls(out, root_email);
  out += "]\n";
  if (root_email.find(kManagedRootDomain) == std::string::npos) {
    out += "\t ** Notice account email is a distribution list and NOT managed by ";
    out += kMailSystemName;
    out += "\n\t ** Modifing this list will have no impact on notifications\n\n";
  }
  out += "\tOwner Contact:\n";
  appendMembers(out, record, awsservices::kOwnerEmailsAttribute);
  out += "\tTech Account Notifications:\n";
  appendMembers(out, record, awsservices::kTechnicalEmailsAttribute);
}

}  // namespace

base::Status DisplayAccounts(awsservices::AccountTable& table,
                             const std::vector<std::string>& search_texts, int segments) {
  // Each match becomes its report block as the scan finds it, so that the records themselves
  // are not kept. The segments are read side by side, so each has its own part of the report;
  // in segment order they are the report of the table in scan order. A failed scan still prints
  // nothing.
  std::vector<std::string> parts(static_cast<size_t>(segments));
  base::Status scanned = awsservices::ScanQBXAccountsEmail(
      table, search_texts, segments, [&parts](int segment, const AccountRecord& record) {
        appendAccountBlock(parts[static_cast<size_t>(segment)], record);
      });
  if (!scanned.ok()) return scanned;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    base::Status written = base::WriteStdout(part);
    if (written.code() == base::StatusCode::kOutputClosed) return written;
    if (!written.ok()) {
      return base::Status::Error("writing the account report failed: " + written.message());
    }
  }
  return base::Status::Ok();
}

}  // namespace quillet::contacts
