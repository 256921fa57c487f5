/*
 * Checks the DynamoDB codec's functions against literal JSON bodies and exact expected texts, with
 * no network and no client. Requests are compared as whole strings, so a change in member order or
 * spacing fails as surely as a wrong value. Answers of the successful kind are wrapped by one
 * helper, ok(), whose fixed status and request ID the failure cases then look for in the error.
 * Most failure cases are tables of a body and what must come of it, run by one loop, so a new case
 * is usually just a new row. The tests share no state and can run in any order.
 */
#include "aws/dynamodb/dynamodb_codec.h"

#include <gtest/gtest.h>

#include "aws/core/crypto.h"

namespace quillet::aws {
namespace {

using V = AttributeValue;

// The order expected here is the order of the writes: encodeRequest puts TableName first, then
// each encoder's lambda adds its own members. The trailing space in the key's value must come
// through untouched, since a trimmed key would name another item.
TEST(DynamoDbCodecTest, EncodesRequestsWithOnlyTheMembersSet) {
  Item key = {{"account_id", V::S("123456789012 ")}};
  EXPECT_EQ(EncodeGetItemRequest({.table_name = "qbx_accounts", .key = key}),
            R"({"TableName":"qbx_accounts","Key":{"account_id":{"S":"123456789012 "}}})");
  // ConsistentRead appears only when it is true; the request above leaves it false and the member
  // is absent, not sent as false.
  EXPECT_EQ(
      EncodeGetItemRequest({.table_name = "t", .key = key, .consistent_read = true}),
      R"({"TableName":"t","Key":{"account_id":{"S":"123456789012 "}},"ConsistentRead":true})");
  EXPECT_EQ(EncodeScanRequest({.table_name = "qbx_accounts"}), R"({"TableName":"qbx_accounts"})");
  EXPECT_EQ(EncodeScanRequest({.table_name = "t", .exclusive_start_key = key}),
            R"({"TableName":"t","ExclusiveStartKey":{"account_id":{"S":"123456789012 "}}})");
  // The encoder tests whether a segment is present, not its number, so segment 0 would be written
  // too. Both numbers go out as bare JSON numbers, without quotation marks.
  EXPECT_EQ(EncodeScanRequest({.table_name = "t",
                               .exclusive_start_key = key,
                               .segment = ScanSegment{.segment = 2, .total = 4}}),
            R"({"TableName":"t","ExclusiveStartKey":{"account_id":{"S":"123456789012 "}},)"
            R"("Segment":2,"TotalSegments":4})");
  // The condition, the values and ReturnValues are left empty here, and none of them may show up
  // in the body, not even as an empty string or object.
  EXPECT_EQ(
      EncodeUpdateItemRequest({.table_name = "t", .key = key, .update_expression = "SET a = :a"}),
      R"({"TableName":"t","Key":{"account_id":{"S":"123456789012 "}},)"
      R"("UpdateExpression":"SET a = :a"})");
  // The middle literal uses the delimiter j because its text holds a closing parenthesis followed
  // by a quotation mark, after account_id, which would end a plain raw string too early.
  EXPECT_EQ(
      EncodeUpdateItemRequest({.table_name = "t",
                               .key = key,
                               .update_expression = "SET a = :a",
                               .condition_expression = "attribute_exists(account_id)",
                               .expression_attribute_values = {{":a", V::SS({"x", "y"})}},
                               .return_values = "UPDATED_NEW"}),
      R"({"TableName":"t","Key":{"account_id":{"S":"123456789012 "}},)"
      R"j("UpdateExpression":"SET a = :a","ConditionExpression":"attribute_exists(account_id)",)j"
      R"("ExpressionAttributeValues":{":a":{"SS":["x","y"]}},"ReturnValues":"UPDATED_NEW"})");
}

// A 200 answer with a request ID, so that a decoding error can be checked for carrying both over
// from the answer.
HttpResponse ok(std::string body) {
  return HttpResponse{
      .status_code = 200, .headers = {{"x-amzn-requestid", "RID"}}, .body = std::move(body)};
}

TEST(DynamoDbCodecTest, DecodesGetItem) {
  auto found = DecodeGetItemResponse(ok(R"({"Item":{"account_id":{"S":"1"},"n":{"N":"2"}}})"));
  ASSERT_TRUE(found.ok()) << found.error().Text();
  ASSERT_TRUE(found.value().item.has_value());
  // The number is compared as the text "2": N attributes keep the digits they came with.
  EXPECT_EQ(*found.value().item, (Item{{"account_id", V::S("1")}, {"n", {V::Number{"2"}}}}));

  // An answer without Item is a success with an empty optional, so a caller tells a missing item
  // from a failed read by looking at item, not at the status.
  auto missing = DecodeGetItemResponse(ok("{}"));
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing.value().item.has_value());
}

// Members may come in any order, because DecodeScanPage only notes Items and the two counts while
// reading and compares them once the whole object is read. Members it does not know, such as the
// nested ConsumedCapacity, are passed over.
TEST(DynamoDbCodecTest, DecodesScanPages) {
  auto page = DecodeScanResponse(ok(
      R"({"Count":2,"Items":[{"a":{"S":"1"}},{"a":{"S":"2"},"b":{"SS":["x"]}}],)"
      R"("LastEvaluatedKey":{"a":{"S":"2"}},"ScannedCount":2,"ConsumedCapacity":{"X":[1,{}]}})"));
  ASSERT_TRUE(page.ok()) << page.error().Text();
  // This has to stop the test on failure, as items[1] below would read past the end of a shorter
  // vector.
  ASSERT_EQ(page.value().items.size(), 2u);
  EXPECT_EQ(page.value().items[1], (Item{{"a", V::S("2")}, {"b", V::SS({"x"})}}));
  EXPECT_EQ(page.value().last_evaluated_key, (Item{{"a", V::S("2")}}));

  // An empty page is still a whole one: Count 0 equals the 0 items held, and ScannedCount 0 is not
  // below it.
  auto last = DecodeScanResponse(ok(R"({"Count":0,"Items":[],"ScannedCount":0})"));
  ASSERT_TRUE(last.ok());
  EXPECT_TRUE(last.value().items.empty());
  EXPECT_FALSE(last.value().last_evaluated_key.has_value());
}

TEST(DynamoDbCodecTest, PeeksTheKeyAtTheBodysEnd) {
  const Item key{{"account_id", V::S("7")}};
  struct Case {
    std::string body;
    std::optional<Item> key;
  };
  // These bodies are shorter than the 16 KB edge, so the first search covers each one whole. A key
  // found there is cut off after its object and closed with one brace. That is why a
  // LastEvaluatedKey inside an item gives nothing: the one brace leaves the Items array open and
  // the text does not parse. Inside a string value the name's closing quotation mark follows a
  // backslash, so the search does not match it at all.
  const std::vector<Case> cases = {
      {R"({"Items":[],"LastEvaluatedKey":{"account_id":{"S":"7"}}})", key},
      {"{\"Items\":[] , \"LastEvaluatedKey\" :\n {\"account_id\":{\"S\":\"7\"}} }\n", key},
      {R"({"Count":0,"LastEvaluatedKey":{"account_id":{"S":"7"}},"Items":[]})", key},
      {R"({"Items":[],"LastEvaluatedKey":{"account_id":{"S":"7"}},"ScannedCount":0})", key},
      {R"({"Items":[{"LastEvaluatedKey":{"S":"x"}}]})", std::nullopt},
      {R"({"Items":[{"x":{"S":"\"LastEvaluatedKey\":{}"}}]})", std::nullopt},
      {R"({"Items":[{"x":{"S":"}\"LastEvaluatedKey\":{\"a\":{\"S\":\"1\"}}"}}]})", std::nullopt},
      {R"({"Items":[],"LastEvaluatedKey":{"account_id":{"Q":"7"}}})", std::nullopt},
      {R"({"Items":[],"LastEvaluatedKey":{"account_id":)", std::nullopt},
      {R"({"Items":[]})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PeekLastEvaluatedKey(c.body), c.key) << c.body;
}

TEST(DynamoDbCodecTest, DecodesUpdateAttributes) {
  auto update = DecodeUpdateItemResponse(ok(R"({"Attributes":{"o":{"SS":["a","b"]}}})"));
  ASSERT_TRUE(update.ok());
  EXPECT_EQ(update.value().attributes, (Item{{"o", V::SS({"a", "b"})}}));
}

// Whatever the reason for the failure, the error must come with the code, the status and the
// request ID of the answer, and DecodeScanResponse must pass it on from DecodeScanPage unchanged.
TEST(DynamoDbCodecTest, MalformedBodiesAreSerializationErrors) {
  std::string page = R"({"Items":[{"a":{"S":"1"}},{"b":{"L":[{"N":"1"}]}}],"Count":2})";
  std::vector<std::string> bodies = {
      "",
      "<html>bad gateway</html>",
      R"({"Items":{}})",
      R"({"Items":[1]})",
      R"({"Items":[{"a":"plain"}]})",
      R"({"Items":[{"a":{"S":"1","N":"1"}}]})",
      R"({"LastEvaluatedKey":[]})",
      R"([{"Items":[]}])",
  };
  // Adds every cut of the page from 0 bytes to one short of the whole. Each leaves the outer
  // object unclosed, so it fails in the parser.
  for (size_t length = 0; length < page.size(); ++length) bodies.push_back(page.substr(0, length));
  for (const std::string& body : bodies) {
    auto decoded = DecodeScanResponse(ok(body));
    ASSERT_FALSE(decoded.ok()) << body;
    EXPECT_EQ(decoded.error().code, "SerializationError");
    EXPECT_EQ(decoded.error().status_code, 200);
    EXPECT_EQ(decoded.error().request_id, "RID");
    // rfind from position 0 can match only at the very start, which makes this a prefix check; the
    // detail after the prefix differs from body to body.
    EXPECT_EQ(
        decoded.error().Text().rfind("SerializationError: failed to decode the response body: ", 0),
        0u);
  }
}

// DynamoDB sends Items, Count and ScannedCount with every page; a page that lacks one or whose
// numbers disagree is refused before the visitor sees its key or any item.
TEST(DynamoDbCodecTest, RefusesAPageThatIsNotWhole) {
  struct Row {
    std::string body;
    std::string detail;
  };
  // The details follow the order of the checks in pageItems: Items, Count, ScannedCount, then the
  // two comparisons. So {} lacks all three but is reported for Items. A null Items counts as
  // present, and is refused for its kind instead.
  const std::vector<Row> rows = {
      {"{}", "the page has no Items"},
      {R"({"LastEvaluatedKey":{"a":{"S":"1"}},"Count":0,"ScannedCount":0})",
       "the page has no Items"},
      {R"({"Items":{},"Count":0,"ScannedCount":0})", "the page's Items is not an array"},
      {R"({"Items":null,"Count":0,"ScannedCount":0})", "the page's Items is not an array"},
      {R"({"Items":[],"ScannedCount":0})", "the page has no Count"},
      {R"({"Items":[],"Count":0})", "the page has no ScannedCount"},
      {R"({"Items":[],"Count":"0","ScannedCount":0})", "the page's Count is not a whole number"},
      {R"({"Items":[],"Count":-1,"ScannedCount":0})", "the page's Count is not a whole number"},
      {R"({"Items":[],"Count":0,"ScannedCount":0.5})",
       "the page's ScannedCount is not a whole number"},
      {R"({"Items":[{"a":{"S":"1"}}],"Count":0,"ScannedCount":1})",
       "the page's Count is 0 but its Items hold 1"},
      {R"({"Items":[],"Count":1,"ScannedCount":1,"LastEvaluatedKey":{"a":{"S":"1"}}})",
       "the page's Count is 1 but its Items hold 0"},
      {R"({"Items":[{"a":{"S":"1"}}],"Count":1,"ScannedCount":0})",
       "the page's ScannedCount 0 is smaller than its Count 1"},
  };
  for (const Row& row : rows) {
    // Both callbacks set this one flag, so it stays false only if neither the key nor an item was
    // handed over, even in the rows whose LastEvaluatedKey decodes well.
    bool visited = false;
    ScanVisitor visitor{.page =
                            [&visited](const std::optional<Item>&) {
                              visited = true;
                              return true;
                            },
                        .item = [&visited](Item&) { visited = true; }};
    auto decoded = DecodeScanPage(ok(row.body), visitor);
    ASSERT_FALSE(decoded.ok()) << row.body;
    EXPECT_EQ(decoded.error().Text(), "SerializationError: failed to decode the response body: " +
                                          row.detail + "\n\tstatus code: 200, request id: RID");
    EXPECT_FALSE(visited) << row.body;
  }
  // A filtered page reads more than it keeps.
  auto filtered =
      DecodeScanResponse(ok(R"({"Items":[{"a":{"S":"1"}}],"Count":1,"ScannedCount":9})"));
  ASSERT_TRUE(filtered.ok()) << filtered.error().Text();
  EXPECT_EQ(filtered.value().items.size(), 1u);
}

TEST(DynamoDbCodecTest, DecodesServiceErrors) {
  struct Row {
    HttpResponse response;
    std::string text;
  };
  // The rows cover where the code and message may come from: __type, or the x-amzn-ErrorType
  // header when the body gives no usable type, and message or Message. Header names match whatever
  // their case, and R3 shows a second header that supplies the request ID. A __type of 17 or an
  // array as message is ignored rather than failing, which leaves UnknownError and the status
  // text.
  const std::vector<Row> rows = {
      {{.status_code = 400,
        .headers = {{"x-amzn-requestid", "R1"}},
        .body = R"({"__type":"com.amazonaws.dynamodb.v20120810#ResourceNotFoundException",)"
                R"("message":"Requested resource not found"})"},
       "ResourceNotFoundException: Requested resource not found\n"
       "\tstatus code: 400, request id: R1"},
      {{.status_code = 400,
        .headers = {{"x-amzn-requestid", "R2"}},
        .body = R"({"__type":"com.amazon.coral.service#UnrecognizedClientException",)"
                R"("Message":"The security token included in the request is invalid."})"},
       "UnrecognizedClientException: The security token included in the request is invalid.\n"
       "\tstatus code: 400, request id: R2"},
      {{.status_code = 400,
        .headers = {{"x-amzn-ErrorType", "ValidationException:http://internal.amazon.com/"}},
        .body = R"({"message":"bad"})"},
       "ValidationException: bad\n\tstatus code: 400, request id: "},
      // The URL is cut off before the namespace, so a '#' in it does not count.
      {{.status_code = 400,
        .headers = {{"x-amzn-ErrorType", "aws.ns#ThrottlingException:http://internal/page#part"}},
        .body = R"({"message":"slow down"})"},
       "ThrottlingException: slow down\n\tstatus code: 400, request id: "},
      {{.status_code = 503, .headers = {{"x-amz-request-id", "R3"}}, .body = "<html>busy</html>"},
       "UnknownError: the service answered with HTTP status 503\n"
       "\tstatus code: 503, request id: R3"},
      {{.status_code = 500, .body = R"({"__type":17,"message":["x"]})"},
       "UnknownError: the service answered with HTTP status 500\n"
       "\tstatus code: 500, request id: "},
      // What the answer says cannot add lines to the log or reach the terminal.
      {{.status_code = 400,
        .headers = {{"x-amzn-requestid", "R4\x1b[2J"}},
        .body = R"({"__type":"ns#Bad\u0007Code","message":"\u001b[2J\r\nforged\u009b line"})"},
       "Bad\\aCode: \\x1b[2J\\r\\nforged\\u009b line\n\tstatus code: 400, request id: R4\\x1b[2J"},
  };
  // Text() joins code, message, status and request ID, so one comparison checks all four.
  for (const Row& row : rows) EXPECT_EQ(DecodeServiceError(row.response).Text(), row.text);
}

TEST(DynamoDbCodecTest, ChecksCrc32) {
  std::string body = R"({"Items":[]})";
  std::string crc = std::to_string(Crc32(body));
  // With nullopt the header is left out altogether, which passes, while a header that is there but
  // unreadable fails.
  auto check = [&](std::optional<std::string> header, std::string sent_body) {
    HttpResponse response{.status_code = 200, .body = std::move(sent_body)};
    if (header) response.headers.emplace_back("x-amz-crc32", *header);
    return CheckCrc32(response);
  };
  EXPECT_TRUE(check(crc, body).ok());
  EXPECT_TRUE(check(std::nullopt, body).ok());
  // In turn: a body that changed after its checksum was taken, a readable but different number,
  // text without digits, and the right number with a letter after it. The last fails because the
  // number must end where the header does.
  for (auto [header, sent] : std::vector<std::pair<std::string, std::string>>{
           {crc, body + " "}, {"0", body}, {"abc", body}, {crc + "x", body}}) {
    auto mismatch = check(header, sent);
    ASSERT_FALSE(mismatch.ok()) << header;
    EXPECT_EQ(mismatch.error().code, "CRC32CheckFailed");
    EXPECT_TRUE(mismatch.error().retryable);
  }
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);  // the CRC-32 check value
  EXPECT_EQ(Crc32(""), 0u);
  // Lengths that take the folded loops for whole blocks and the byte-wise tail after them, as a
  // page of a Scan does; the values are zlib's crc32 of the same bytes.
  for (const auto& [length, want] :
       std::vector<std::pair<size_t, uint32_t>>{{4095, 0x6905f7c2u},
                                                {size_t{1} << 20, 0x87444ed4u},
                                                {(size_t{1} << 20) + 13, 0x033506b8u}}) {
    std::string bytes(length, '\0');
    // The bytes repeat every 251 positions, a prime, so neighbouring blocks of a power-of-two size
    // never hold the same bytes and a block skipped or taken out of order should show. For
    // example, i = 8 gives 248 and i = 9 gives 279 % 251 = 28. Values above 127 also check that
    // bytes are not sign-extended where char is signed.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    EXPECT_EQ(Crc32(bytes), want) << length;
  }
}

}  // namespace
}  // namespace quillet::aws
