// Fuzz target: the error of a refused request, from its x-amzn-ErrorType header and body. The
// input is the header's value, a NUL byte, then the body. The code must come out without the
// URL that may follow a ':'.
#include <string>

#include "aws/core/http.h"
#include "aws/dynamodb/dynamodb_codec.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  std::string_view text = fuzz::AsText(data, size);
  std::size_t cut = text.find('\0');
  aws::HttpResponse answer{.status_code = 500, .headers = {}, .body = {}};
  if (cut != std::string_view::npos) {
    answer.headers.emplace_back("x-amzn-errortype", std::string(text.substr(0, cut)));
    text.remove_prefix(cut + 1);
  }
  answer.body.assign(text);
  aws::Error error = aws::DecodeServiceError(answer);
  fuzz::Check(!error.code.empty(), "a code");
  fuzz::Check(error.code.find(':') == std::string::npos, "no URL in the code");
  fuzz::Check(!error.message.empty(), "a message");
  (void)error.Text();
  return 0;
}
