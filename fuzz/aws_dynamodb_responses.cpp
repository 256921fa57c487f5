// Fuzz target: the bodies of DynamoDB's answers. The same bytes go to the GetItem, Scan and
// UpdateItem decoders (each of which must give a value or a SerializationError), to the look at
// a Scan answer's end for its key, to the CRC32 check, and to the service error decoder as the
// body of a refused request.
#include <string>

#include "aws/core/http.h"
#include "aws/dynamodb/dynamodb_codec.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  aws::HttpResponse answer{.status_code = 200,
                           .headers = {{"x-amzn-requestid", "REQ"}, {"x-amz-crc32", "0"}},
                           .body = std::string(fuzz::AsText(data, size))};
  auto get = aws::DecodeGetItemResponse(answer);
  fuzz::Check(get.ok() || get.error().code == "SerializationError", "GetItem fails as decoding");
  auto scan = aws::DecodeScanResponse(answer);
  fuzz::Check(scan.ok() || scan.error().code == "SerializationError", "Scan fails as decoding");
  (void)aws::PeekLastEvaluatedKey(answer.body);
  auto update = aws::DecodeUpdateItemResponse(answer);
  fuzz::Check(update.ok() || update.error().code == "SerializationError",
              "UpdateItem fails as decoding");
  (void)aws::CheckCrc32(answer);

  answer.status_code = 400;
  aws::Error error = aws::DecodeServiceError(answer);
  fuzz::Check(!error.code.empty() && !error.message.empty(), "a service error has code and text");
  fuzz::Check(error.request_id == "REQ" && error.status_code == 400, "the answer's ID and status");
  return 0;
}
