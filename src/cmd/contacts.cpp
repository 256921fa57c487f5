#include "cmd/contacts.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "awsservices/rendering.h"
#include "base/log.h"
#include "base/text.h"
#include "contacts/organisation.h"

namespace quillet::cmd {

namespace {

constexpr std::size_t kAccountIdLength = 12;

constexpr char kLongDescription[] =
    "A longer description that spans multiple lines and likely contains examples\n"
    "and usage of using your command. For example:\n"
    "\n"
    "With --search, list every account whose owner or technical contacts contain\n"
    "one of the given texts. With --account and --add or --remove, add or remove\n"
    "the addresses given by --owner-contacts and --technical-contacts.";

// One log entry per written value, in attribute-name order so that runs log alike.
void logUpdateResult(const aws::AttributeMap& attributes) {
  std::vector<const aws::AttributeMap::value_type*> sorted;
  for (const auto& entry : attributes) sorted.push_back(&entry);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* entry : sorted) {
    base::LogNotice(awsservices::RenderAttributeValue(entry->second));
  }
}

// Writes the fatal log line; the status it gives ends the run with exit status 1 and nothing
// more written.
base::Status fatal(std::string message) {
  base::LogNotice(message);
  return base::Status::Error(base::StatusCode::kReported, std::move(message));
}

// Ends the run after a job's failure: a fatal log line with its text, or quietly (status 1)
// when standard output has no reader left to tell.
base::Status endWith(const base::Status& failure) {
  if (failure.code() == base::StatusCode::kOutputClosed) return failure;
  return fatal(failure.message());
}

}  // namespace

void AddContactsCommand(cli::Command& root, ContactsJobs& jobs) {
  auto contacts = std::make_unique<cli::Command>();
  contacts->use = "contacts";
  contacts->long_description = kLongDescription;
  contacts->inherited_options = {
      cli::TextListOption("search", 's',
                          "Search for accounts or user emails associated to accounts"),
      cli::TextOption("account", 'a',
                      "Search for accounts based on the account ID for the AWS account"),
      cli::TextListOption("technical-contacts", 't',
                          "Add the listed contacts to the technical contacts for the supplied "
                          "account via the --account flag"),
      cli::TextListOption("owner-contacts", 'o',
                          "Add the listed contacts to the owner contacts for the supplied "
                          "account via the --account flag"),
      cli::BooleanOption(
          "add", 0, "Add supplied contacts to the account specified with the --account -a flag"),
      cli::BooleanOption(
          "remove", 0,
          "Remove supplied contacts to the account specified with the --account -a flag"),
  };
  contacts->action = [&jobs](cli::Invocation& invocation) {
    return contactsAction(invocation.options, jobs);
  };
  cli::AddSubcommand(root, std::move(contacts));
}

base::Status contactsAction(const cli::OptionSet& options, ContactsJobs& jobs) {
  std::vector<std::string> search_texts = options.List("search");
  if (!search_texts.empty()) {
    if (options.GivenCount() != 1) {
      return fatal("--search flag is exclusive and cannot be used with any other flags.");
    }
    if (base::Status shown = jobs.DisplayAccounts(search_texts); !shown.ok()) return endWith(shown);
    return base::Status::Ok();
  }

  const std::string account_id = options.Text("account");
  const bool add = options.Bool("add");
  const bool remove = options.Bool("remove");
  std::vector<std::string> technicals = options.List("technical-contacts");
  std::vector<std::string> owners = options.List("owner-contacts");

  if (!add && !remove) return fatal("Must supply one of --search --add or --remove");
  // A text that is not UTF-8 would make a request body that is not JSON.
  if (account_id.size() != kAccountIdLength || !base::IsValidUtf8(account_id)) {
    return fatal("--account flag is required and must be 12 digits");
  }
  const bool owners_given = options.Given("owner-contacts");
  const bool technicals_given = options.Given("technical-contacts");
  if (!owners_given && !technicals_given) {
    return fatal("Missing --owner-contacts and/or --technical-contacts flags which are required");
  }
  if (owners_given && !validateContacts(owners)) return fatal("Contact supplied invalid");
  if (technicals_given && !validateContacts(technicals)) return fatal("Contacts supplied invalid");
  if (add && remove) {
    return fatal(
        "--add / --remove switches are exclusive to each other.  One of which is required when "
        "not searching.");
  }

  contacts::UpdateResult result = add ? jobs.AddAccountContacts(account_id, owners, technicals)
                                      : jobs.RemoveAccountContacts(account_id, owners, technicals);
  if (!result.ok()) return endWith(result.error());
  logUpdateResult(result.value());
  return base::Status::Ok();
}

bool validateContacts(const std::vector<std::string>& contacts) {
  for (const std::string& contact : contacts) {
    // Such an address would be sent as a request that is not JSON, or stored with its escape
    // sequences; it is named quoted, so that the log line shows what it holds.
    if (!base::IsValidUtf8(contact)) {
      base::LogNotice("Contact " + base::Quote(contact) + " is not valid UTF-8.");
      return false;
    }
    if (base::HasControlCharacter(contact)) {
      base::LogNotice("Contact " + base::Quote(contact) + " holds a control character.");
      return false;
    }
    if (contact.find(contacts::kOrgMailSuffix) == std::string::npos) {
      base::LogNotice("Contact " + base::EscapeControls(contact) + " is not a " +
                      std::string(contacts::kOrgName) + " email address.\n");
      return false;
    }
  }
  return true;
}

}  // namespace quillet::cmd
