// What the fuzz targets of the credential services share: a transport that answers from a
// script and checks what it is asked, and the property that an error's text quotes nothing of
// the answer raw.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "aws/core/http.h"
#include "fuzz_input.h"

namespace quillet::fuzz {

// Gives the scripted answers in order, then fails as a dead network does. A header value
// taken from an answer must never carry a line break into the next request.
class ScriptedTransport : public aws::Transport {
 public:
  base::Result<aws::HttpResponse, aws::Error> Send(const aws::HttpRequest& request) override {
    for (const auto& [name, value] : request.headers) {
      Check(value.find_first_of("\r\n") == std::string::npos,
            "no header line of an answer's making");
    }
    if (answers.empty()) return aws::Error{.code = "RequestError", .message = "no answer"};
    aws::HttpResponse answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
  std::deque<aws::HttpResponse> answers;
};

// Text() joins an error's parts with line feeds and a tab; every other control character comes
// escaped.
inline void CheckErrorText(const aws::Error& error) {
  for (char c : error.Text()) {
    unsigned char byte = static_cast<unsigned char>(c);
    Check(byte >= 0x20 || c == '\n' || c == '\t', "an error text holds no raw control character");
    Check(byte != 0x7F, "an error text holds no raw DEL");
  }
}

}  // namespace quillet::fuzz
