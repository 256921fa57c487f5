#include "aws/dynamodb/dynamodb_codec.h"

#include <simdjson.h>

#include <charconv>
#include <cstdint>
#include <functional>

#include "aws/core/crypto.h"
#include "aws/core/json_writer.h"
#include "aws/core/str_cat.h"
#include "aws/dynamodb/attribute_codec.h"
#include "base/text.h"

namespace quillet::aws {
namespace {

using simdjson::dom::element;
using FieldReader = std::function<base::Result<void, Error>(std::string_view key, element json)>;

// A parser and the document it fills, reused across answers so that their buffers are
// allocated once per process.
struct JsonReader {
  simdjson::dom::parser parser;
  simdjson::dom::document document;
};

// Parses the body into the thread's reader. Its buffers grow with an eighth to spare: Scan pages
// differ a little in size, and growing to each new largest page exactly would allocate and fault
// in every buffer again (room that is never written costs no memory).
simdjson::simdjson_result<element> parse(const std::string& body) {
  thread_local JsonReader reader;
  size_t room = body.size() + body.size() / 8;
  // A failed allocation here is left to parse_into_document, which tries again and reports it.
  simdjson::error_code grown = simdjson::SUCCESS;
  if (reader.parser.capacity() < body.size()) grown = reader.parser.allocate(room);
  if (reader.document.capacity() < body.size() && grown == simdjson::SUCCESS) {
    grown = reader.document.allocate(room);
  }
  return reader.parser.parse_into_document(reader.document, body);
}

// Parses the body (in place when the transport left padding room after it) and hands each
// member of its top-level object to read_field.
// A body or member that is not JSON of the kind expected.
Error jsonError(simdjson::error_code error) {
  return Error{.code = "SerializationError", .message = JsonErrorText(error)};
}

base::Result<void, Error> readBody(const std::string& body, const FieldReader& read_field) {
  simdjson::dom::object root;
  if (auto error = parse(body).get_object().get(root)) {
    return jsonError(error);
  }
  for (simdjson::dom::key_value_pair member : root) {
    if (auto status = read_field(member.key, member.value); !status.ok()) return status;
  }
  return {};
}

base::Result<void, Error> readItem(element json, Item& out) {
  simdjson::dom::object map;
  if (auto error = json.get_object().get(map)) return jsonError(error);
  return ReadAttributeMap(map, 1, out);
}

Error serializationError(const HttpResponse& response, const std::string& detail) {
  return Error{.code = "SerializationError",
               .message = "failed to decode the response body: " + detail,
               .status_code = response.status_code,
               .request_id = RequestId(response)};
}

// The error code without a URL after ':' or a namespace before '#', cut in that order as the
// AWS SDKs do, so that a '#' inside the URL is not taken for the namespace's end.
std::string sanitizeErrorCode(std::string_view code) {
  code = code.substr(0, code.find(':'));
  if (size_t hash = code.find('#'); hash != std::string_view::npos) code = code.substr(hash + 1);
  return std::string(code);
}

// The position just after the object that opens at `open`, or npos when it does not close.
// Braces inside strings do not count.
size_t objectEnd(std::string_view text, size_t open) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = open; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The LastEvaluatedKey member of `json` when it is an object that parses cleanly.
std::optional<Item> keyOfMembers(std::string json) {
  json.reserve(json.size() + simdjson::SIMDJSON_PADDING);
  simdjson::dom::object map;
  if (parse(json)["LastEvaluatedKey"].get_object().get(map) != simdjson::SUCCESS) {
    return std::nullopt;
  }
  Item key;
  if (!ReadAttributeMap(map, 1, key).ok()) return std::nullopt;
  return key;
}

// The members of a Scan answer that say how many items it holds.
struct ScanPageMembers {
  std::optional<element> items;
  std::optional<element> count;
  std::optional<element> scanned_count;
};

// The page's count member `name` as a whole number.
base::Result<uint64_t, Error> pageCount(const std::optional<element>& json, std::string_view name) {
  uint64_t count = 0;
  if (!json) return Error{.message = StrCat({"the page has no ", name})};
  if (json->get_uint64().get(count) != simdjson::SUCCESS) {
    return Error{.message = StrCat({"the page's ", name, " is not a whole number"})};
  }
  return count;
}

// The page's items. DynamoDB sends Items, Count (their number) and ScannedCount (the items read
// before any filter, so never fewer) with every Scan page: a page that lacks one of them or
// whose numbers disagree was cut short or made up on the way, and is not taken as a whole page.
base::Result<simdjson::dom::array, Error> pageItems(const ScanPageMembers& page) {
  simdjson::dom::array items;
  if (!page.items) return Error{.message = "the page has no Items"};
  if (page.items->get_array().get(items) != simdjson::SUCCESS) {
    return Error{.message = "the page's Items is not an array"};
  }
  auto count = pageCount(page.count, "Count");
  if (!count.ok()) return count.error();
  auto scanned = pageCount(page.scanned_count, "ScannedCount");
  if (!scanned.ok()) return scanned.error();
  if (count.value() != items.size()) {
    return Error{.message = StrCat({"the page's Count is ", std::to_string(count.value()),
                                    " but its Items hold ", std::to_string(items.size())})};
  }
  if (scanned.value() < count.value()) {
    return Error{.message = StrCat({"the page's ScannedCount ", std::to_string(scanned.value()),
                                    " is smaller than its Count ", std::to_string(count.value())})};
  }
  return items;
}

void mapMember(JsonWriter& writer, std::string_view name, const AttributeMap& map) {
  writer.Key(name);
  WriteAttributeMap(writer, map);
}

// A request body: TableName, then what `members` writes.
std::string encodeRequest(const std::string& table_name,
                          const std::function<void(JsonWriter&)>& members) {
  JsonWriter writer;
  writer.BeginObject();
  writer.Member("TableName", table_name);
  members(writer);
  writer.EndObject();
  return writer.Take();
}

// Whether the text holds "__type" in quotation marks anywhere. The search runs from one pair of
// underscores to the next, which memchr finds fast and a page of items rarely holds; a search
// for the whole name would stop at every quotation mark of the body.
bool mayHoldTypeMember(std::string_view body) {
  constexpr std::string_view kTypeMember = "\"__type\"";
  for (size_t at = body.find("__", 1); at != std::string_view::npos; at = body.find("__", at + 1)) {
    if (body.substr(at - 1, kTypeMember.size()) == kTypeMember) return true;
  }
  return false;
}

}  // namespace

std::string EncodeGetItemRequest(const GetItemRequest& request) {
  return encodeRequest(request.table_name, [&](JsonWriter& writer) {
    mapMember(writer, "Key", request.key);
    if (request.consistent_read) {
      writer.Key("ConsistentRead");
      writer.Bool(true);
    }
  });
}

std::string EncodeScanRequest(const ScanRequest& request) {
  return encodeRequest(request.table_name, [&](JsonWriter& writer) {
    if (request.exclusive_start_key) {
      mapMember(writer, "ExclusiveStartKey", *request.exclusive_start_key);
    }
    if (request.segment) {
      writer.Key("Segment");
      writer.Raw(std::to_string(request.segment->segment));
      writer.Key("TotalSegments");
      writer.Raw(std::to_string(request.segment->total));
    }
  });
}

std::string EncodeUpdateItemRequest(const UpdateItemRequest& request) {
  return encodeRequest(request.table_name, [&](JsonWriter& writer) {
    mapMember(writer, "Key", request.key);
    writer.Member("UpdateExpression", request.update_expression);
    if (!request.condition_expression.empty()) {
      writer.Member("ConditionExpression", request.condition_expression);
    }
    if (!request.expression_attribute_values.empty()) {
      mapMember(writer, "ExpressionAttributeValues", request.expression_attribute_values);
    }
    if (!request.return_values.empty()) writer.Member("ReturnValues", request.return_values);
  });
}

base::Result<GetItemResponse, Error> DecodeGetItemResponse(const HttpResponse& http) {
  GetItemResponse response;
  auto status = readBody(http.body, [&response](std::string_view key, element json) {
    return key == "Item" ? readItem(json, response.item.emplace()) : base::Result<void, Error>();
  });
  if (!status.ok()) return serializationError(http, status.error().message);
  return response;
}

base::Result<ScanResponse, Error> DecodeScanResponse(const HttpResponse& http) {
  ScanResponse response;
  ScanVisitor collect{
      .page =
          [&response](const std::optional<Item>& key) {
            response.last_evaluated_key = key;
            return true;
          },
      .item = [&response](Item& item) { response.items.push_back(std::move(item)); }};
  base::Result<void, Error> decoded = DecodeScanPage(http, collect);
  if (!decoded.ok()) return std::move(decoded).error();
  return response;
}

base::Result<void, Error> DecodeScanPage(const HttpResponse& http, const ScanVisitor& visitor) {
  std::optional<Item> last_key;
  ScanPageMembers members;
  auto status =
      readBody(http.body, [&](std::string_view key, element json) -> base::Result<void, Error> {
        if (key == "Items") members.items = json;
        if (key == "Count") members.count = json;
        if (key == "ScannedCount") members.scanned_count = json;
        if (key == "LastEvaluatedKey") return readItem(json, last_key.emplace());
        return {};
      });
  if (!status.ok()) return serializationError(http, status.error().message);
  auto whole = pageItems(members);
  if (!whole.ok()) return serializationError(http, whole.error().message);
  if (!visitor.page(last_key)) return {};
  for (element item_json : whole.value()) {
    Item item;
    if (status = readItem(item_json, item); !status.ok()) {
      return serializationError(http, status.error().message);
    }
    visitor.item(item);
  }
  return {};
}

std::optional<Item> PeekLastEvaluatedKey(std::string_view body) {
  constexpr std::string_view kMember = "\"LastEvaluatedKey\"";
  // A key is at most a few kilobytes (DynamoDB limits key attributes to 2 KB and 1 KB).
  constexpr size_t kEdgeBytes = 16 << 10;
  // Before the items: the body up to the end of the key's object, closed.
  if (size_t at = body.substr(0, kEdgeBytes).find(kMember); at != std::string_view::npos) {
    size_t open = body.find('{', at + kMember.size());
    size_t end = open == std::string_view::npos ? open : objectEnd(body, open);
    if (end != std::string_view::npos) return keyOfMembers(StrCat({body.substr(0, end), "}"}));
  }
  // After the items: the body from the key's name to its end, opened.
  size_t tail = body.size() > kEdgeBytes ? body.size() - kEdgeBytes : 0;
  if (size_t at = body.substr(tail).rfind(kMember); at != std::string_view::npos) {
    return keyOfMembers(StrCat({"{", body.substr(tail + at)}));
  }
  return std::nullopt;
}

base::Result<UpdateItemResponse, Error> DecodeUpdateItemResponse(const HttpResponse& http) {
  UpdateItemResponse response;
  auto status = readBody(http.body, [&response](std::string_view key, element json) {
    return key == "Attributes" ? readItem(json, response.attributes) : base::Result<void, Error>();
  });
  if (!status.ok()) return serializationError(http, status.error().message);
  return response;
}

Error DecodeServiceError(const HttpResponse& response) {
  Error error{.status_code = response.status_code, .request_id = RequestId(response)};
  std::string type;
  std::string message;
  auto read_text = [](element json, std::string& out) -> base::Result<void, Error> {
    std::string_view text;
    if (json.get_string().get(text) == simdjson::SUCCESS) out.assign(text);
    return {};
  };
  // A body that is not JSON (a proxy's or load balancer's page) leaves both texts empty.
  (void)readBody(response.body,
                 [&](std::string_view key, element json) -> base::Result<void, Error> {
                   if (key == "__type") return read_text(json, type);
                   if (key == "message" || key == "Message") return read_text(json, message);
                   return {};
                 });
  if (type.empty()) {
    if (const std::string* header = FindHeader(response.headers, "x-amzn-errortype"))
      type = *header;
  }
  error.code = base::EscapeControls(sanitizeErrorCode(type));
  if (error.code.empty()) error.code = "UnknownError";
  error.message = !message.empty() ? base::EscapeControls(message)
                                   : "the service answered with HTTP status " +
                                         std::to_string(response.status_code);
  return error;
}

base::Result<void, Error> ErrorDespiteSuccess(const HttpResponse& response) {
  // A cheap look first, so that a page of items is parsed twice only when it may be an error.
  if (!mayHoldTypeMember(response.body)) return {};
  bool typed = false;
  (void)readBody(response.body,
                 [&typed](std::string_view key, element) -> base::Result<void, Error> {
                   typed = typed || key == "__type";
                   return {};
                 });
  if (!typed) return {};
  return DecodeServiceError(response);
}

base::Result<void, Error> CheckCrc32(const HttpResponse& response) {
  const std::string* header = FindHeader(response.headers, "x-amz-crc32");
  if (header == nullptr) return {};
  uint32_t expected = 0;
  auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), expected);
  bool readable = ec == std::errc() && end == header->data() + header->size();
  if (readable && expected == Crc32(response.body)) return {};
  return Error{.code = "CRC32CheckFailed",
               .message = "CRC32 integrity check failed",
               .status_code = response.status_code,
               .request_id = RequestId(response),
               .retryable = true};
}

}  // namespace quillet::aws
