// The `contacts` subcommand: its options, the contacts action that checks them and hands
// the work to one of three jobs (search, add, remove), and validateContacts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "aws/attribute_value.h"
#include "cli/command.h"
#include "cli/option.h"
#include "contacts/update_account.h"

namespace quillet::cmd {

// The answer of an add or remove: the new values of the written attributes by name, and an
// error text that is empty on success.
using UpdateResult = contacts::UpdateResult;

// The work the contacts action hands on, injected so that the checks can run against fakes.
// Each job may end the process itself on its own failures.
struct ContactsJobs {
  // Prints the accounts whose contacts contain any of the search texts.
  std::function<void(std::vector<std::string>& search_texts)> display;
  // Add or remove contacts of one account; the lists may be changed by the job.
  std::function<UpdateResult(const std::string&account_id, std::vector<std::string>&owners,
                             std::vector<std::string>&technicals)>
      add, remove;
  // The readable rendering of one attribute value, as logged after an update.
  std::function<std::string(const aws::AttributeValue& value)> render;
};

// Adds `contacts` under `root` with its six options; its action is contactsAction with `jobs`.
void AddContactsCommand(cli::Command& root, ContactsJobs jobs);

// Checks the options in order and runs exactly one job, or ends the process with a fatal
// log line naming the first failed check. After an add or remove, logs each new value's
// rendering, ordered by attribute name.
void contactsAction(const cli::OptionSet& options, const ContactsJobs& jobs);

// True when every address contains the organisation mail suffix (byte for byte, anywhere).
// Logs "Contact <address> is not a Halvorn email address." for the first that does not.
bool validateContacts(const std::vector<std::string>& contacts);

}  // namespace quillet::cmd
