// Errors as values. Status is empty on success and carries a message otherwise, with a code
// for callers that branch on the kind of failure; Result<T, E> holds either a value or an
// error of type E (Status unless a library needs richer errors, as the AWS client does), and
// Result<void, E> is success or an error of type E.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quillet::base {

// The kind of a failure, for the callers that act on it; kFailed when no finer kind applies.
enum class StatusCode {
  kOk,
  kFailed,
  kNotFound,        // what was asked for does not exist
  kConflict,        // another writer changed the data since it was read
  kRefused,         // the request breaks a rule; nothing was changed
  kUnexpectedData,  // stored or received data of a kind the caller does not handle
  kService,         // a remote service failed or could not be reached
  kOutputClosed,    // the reader of standard output went away
  kReported,        // the failure has been told already (a fatal log line); nothing more is said
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) {
    return Status(StatusCode::kFailed, std::move(message));
  }
  static Status Error(StatusCode code, std::string message) {
    return Status(code, std::move(message));
  }

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  // The failure's text; empty on success.
  const std::string& message() const { return message_; }

 private:
  Status(StatusCode code, std::string message)
      : code_(code == StatusCode::kOk ? StatusCode::kFailed : code), message_(std::move(message)) {
    if (message_.empty()) message_ = "unknown error";
  }
  StatusCode code_ = StatusCode::kOk;
  std::string message_;
};

template <typename T, typename E = Status>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  // value() may be called only when ok().
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  // error() is meaningful only when !ok().
  const E& error() const { return error_; }

 private:
  std::optional<T> value_;
  E error_{};
};

// Success costs no more than an empty optional, so that hot paths may return it.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;                            // success
  Result(E error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  // error() may be called only when !ok().
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace quillet::base
