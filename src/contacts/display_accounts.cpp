#include "contacts/display_accounts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "awsservices/dynamodb.h"
#include "base/log.h"
#include "contacts/organisation.h"

namespace quillet::contacts {
namespace {

// The text of an S attribute; a missing attribute or one of another kind prints as "".
const std::string& textOf(const aws::Item& record, const char* name) {
  static const std::string kEmpty;
  const aws::AttributeValue* value = aws::FindAttribute(record, name);
  const std::string* text = value ? value->AsString() : nullptr;
  return text ? *text : kEmpty;
}

// One "\t\t<member>\n" line per member of a string-set attribute; none for other kinds.
void appendMembers(std::string& out, const aws::Item& record, const char* name) {
  const aws::AttributeValue* value = aws::FindAttribute(record, name);
  const std::vector<std::string>* members = value ? value->AsStringSet() : nullptr;
  if (members == nullptr) return;
  for (const auto& member : *members) {
    out += "\t\t";
    out += member;
    out += '\n';
  }
}

// Appends the report block of one account record to out.
void appendAccountBlock(std::string& out, const aws::Item& record) {
  const std::string& root_email = textOf(record, "account_email");
  out += "\nAccount ";
  out += textOf(record, "account_id");
  out += " [";
  out += textOf(record, "account_label");
  out += "] - root email [";
  out += root_email;
  out += "]\n";
  if (root_email.find(kManagedRootDomain) == std::string::npos) {
    out += "\t ** Notice account email is a distribution list and NOT managed by postvane\n";
    out += "\t ** Modifing this list will have no impact on notifications\n\n";
  }
  out += "\tOwner Contact:\n";
  appendMembers(out, record, "account_owner_emails");
  out += "\tTech Account Notifications:\n";
  appendMembers(out, record, "technical_emails");
}

}  // namespace

void DisplayAccounts(const std::vector<std::string>& search_texts) {
  auto session = awsservices::GetSession();
  std::vector<aws::Item> records = awsservices::ScanQBXAccountsEmail(*session, search_texts);
  std::string report;
  for (const auto& record : records) appendAccountBlock(report, record);
  errno = 0;
  if (!base::WriteStdout(report)) {
    // A reader that went away (a closed pipe) ends the run quietly.
    if (errno == EPIPE) std::_Exit(1);
    base::LogFatal(std::string("writing the account report failed: ") + std::strerror(errno));
  }
}

}  // namespace quillet::contacts
