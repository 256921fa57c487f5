// Fuzz target: the XML reader under STS's answers. The document must parse into a tree no
// deeper than the reader allows, with named elements and trimmed texts that stay UTF-8 when
// the input was; a refusal names a byte offset within the input and quotes nothing. The same
// bytes then go through the readers of an AssumeRole answer and of an STS error.
#include <string>

#include "aws/core/http.h"
#include "aws/core/xml_reader.h"
#include "aws/credentials/sts.h"
#include "fuzz_input.h"

namespace {

using quillet::aws::XmlElement;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void checkTree(const XmlElement& element, int depth, bool utf8_input) {
  using namespace quillet;
  fuzz::Check(depth <= aws::kMaxXmlDepth, "no deeper than the limit");
  fuzz::Check(!element.name.empty(), "every element has a name");
  fuzz::Check(
      element.text.empty() || (!isBlank(element.text.front()) && !isBlank(element.text.back())),
      "texts are trimmed");
  fuzz::Check(!utf8_input || fuzz::IsValidUtf8(element.text), "UTF-8 in, UTF-8 out");
  for (const XmlElement& child : element.children) checkTree(child, depth + 1, utf8_input);
}

// "malformed XML at byte <offset>: <what>", the offset within the input.
void checkRefusal(const std::string& message, std::size_t size) {
  using namespace quillet;
  constexpr std::string_view kHead = "malformed XML at byte ";
  fuzz::Check(message.starts_with(kHead), "a refusal says where");
  std::size_t offset = 0, at = kHead.size();
  for (; at < message.size() && message[at] >= '0' && message[at] <= '9'; ++at) {
    offset = offset * 10 + static_cast<std::size_t>(message[at] - '0');
  }
  fuzz::Check(at > kHead.size() && offset <= size, "the offset lies within the input");
  for (char c : message) fuzz::Check(c >= ' ' && c <= '~', "a refusal quotes no input bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  std::string_view text = fuzz::AsText(data, size);
  auto document = aws::ParseXml(text);
  if (document.ok()) {
    checkTree(document.value(), 1, fuzz::IsValidUtf8(text));
  } else {
    checkRefusal(document.error().message, size);
  }

  auto credentials = aws::ParseStsCredentials(text, "AssumeRole");
  if (credentials.ok()) {
    fuzz::Check(document.ok(), "credentials come only from a document that parses");
    const aws::Credentials& c = credentials.value();
    fuzz::Check(!c.access_key_id.empty() && !c.secret_access_key.empty() &&
                    !c.session_token.empty() && c.expiration.has_value(),
                "credentials are whole");
  } else {
    fuzz::Check(credentials.error().code == "SerializationError", "a refused answer's code");
  }

  aws::HttpResponse answer{.status_code = 403, .headers = {}, .body = std::string(text)};
  aws::Error error = aws::DecodeStsError(answer);
  fuzz::Check(!error.code.empty(), "an STS error has a code");
  fuzz::Check(error.status_code == 403, "an STS error keeps its status code");
  (void)error.Text();
  return 0;
}
