#include "aws/error.h"

#include "base/text.h"

namespace quillet::aws {

std::string Error::Text() const {
  std::string text = code + ": " + message;
  if (status_code != 0) {
    text += "\n\tstatus code: " + std::to_string(status_code) + ", request id: " + request_id;
  }
  if (cause) text += "\ncaused by: " + cause->Text();
  return text;
}

Error WrapError(std::string code, std::string message, Error cause) {
  Error e;
  e.code = std::move(code);
  e.message = base::EscapeControls(message);
  e.retryable = cause.retryable;
  e.cause = std::make_shared<const Error>(std::move(cause));
  return e;
}

}  // namespace quillet::aws
