// Fuzz target: DynamoDB's JSON form of one attribute value. A value that parses must be
// written back to JSON that parses to the same value, and have a readable rendering.
#include "aws/core/json_writer.h"
#include "aws/dynamodb/attribute_codec.h"
#include "awsservices/rendering.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  auto value = aws::ParseAttributeValue(fuzz::AsText(data, size));
  if (!value.ok()) {
    fuzz::Check(value.error().code == "SerializationError", "fails as decoding");
    return 0;
  }
  aws::JsonWriter writer;
  aws::WriteAttributeValue(writer, value.value());
  auto again = aws::ParseAttributeValue(writer.text());
  fuzz::Check(again.ok(), "a written value parses");
  fuzz::Check(again.value() == value.value(), "a written value reads back equal");
  (void)awsservices::RenderAttributeValue(value.value());
  return 0;
}
