// The AWS client's error value: a code, a message, and for an answer from the service its
// HTTP status code and request ID; an error may wrap the error that caused it.
// Text() never holds a secret: callers build messages without keys, tokens or signatures.
#pragma once

#include <memory>
#include <string>

namespace quillet::aws {

struct Error {
  std::string code{};  // "ValidationException", or our own such as "RequestError"
  std::string message{};
  int status_code = 0;       // HTTP status of the service's answer; 0 when there was none
  std::string request_id{};  // x-amzn-RequestId of the service's answer
  std::shared_ptr<const Error> cause{};
  bool retryable = false;  // set by the layer that knows; read by the retry loop

  // "code: message", then "\n\tstatus code: %d, request id: %s" when status_code is set,
  // then "\ncaused by: " and the cause's text when there is a cause.
  std::string Text() const;
};

// An error of our own that wraps another. The message is one line: its control characters are
// escaped (base::EscapeControls), so names and paths from outside may be put in as they are.
Error WrapError(std::string code, std::string message, Error cause);

}  // namespace quillet::aws
