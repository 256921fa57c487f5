// For tests: contacts jobs that write down each call and answer as the test says, shared by
// the tests of the command tree and of the contacts action.
#pragma once

#include <string>
#include <vector>

#include "cmd/jobs.h"

namespace quillet::cmd {

class RecordingJobs : public ContactsJobs {
 public:
  // One line per call, in order: "display [a,b]" or
  // "add <account> owners=[o1,o2] technicals=[t1]" ("remove ..." alike).
  std::vector<std::string> calls;
  // What DisplayAccounts gives, and what both updates give.
  base::Status display_answer;
  contacts::UpdateResult update_answer = aws::AttributeMap{};

  // "[a,b]": the texts joined by commas in brackets, as the calls show them.
  static std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + texts[i];
    return "[" + out + "]";
  }

  base::Status DisplayAccounts(const std::vector<std::string>& search_texts) override {
    calls.push_back("display " + Joined(search_texts));
    return display_answer;
  }
  contacts::UpdateResult AddAccountContacts(const std::string& account_id,
                                            const std::vector<std::string>& owners,
                                            const std::vector<std::string>& technicals) override {
    return update("add", account_id, owners, technicals);
  }
  contacts::UpdateResult RemoveAccountContacts(
      const std::string& account_id, const std::vector<std::string>& owners,
      const std::vector<std::string>& technicals) override {
    return update("remove", account_id, owners, technicals);
  }

 private:
  contacts::UpdateResult update(const std::string& job, const std::string& account_id,
                                const std::vector<std::string>& owners,
                                const std::vector<std::string>& technicals) {
    calls.push_back(job + " " + account_id + " owners=" + Joined(owners) +
                    " technicals=" + Joined(technicals));
    return update_answer;
  }
};

}  // namespace quillet::cmd
