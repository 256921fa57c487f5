#include "awsservices/testing/fake_account_table.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace quillet::awsservices {
namespace {

constexpr char kKey[] = "account_id";

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (size_t at; (at = text.find(separator)) != std::string_view::npos;) {
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  parts.push_back(text);
  return parts;
}

bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

aws::Error validation(std::string message) {
  return FakeServiceError("ValidationException", std::move(message));
}

// The account ID a request's key names: the one account_id S value a key holds.
base::Result<std::string, aws::Error> requestKey(const aws::Item& key) {
  const std::string* text = aws::FindString(key, kKey);
  if (text == nullptr || key.size() != 1) {
    return validation("The provided key element does not match the schema");
  }
  return *text;
}

// The value of a placeholder such as ":owneremail", or nullptr.
const aws::AttributeValue* placeholderValue(const aws::UpdateItemRequest& request,
                                            std::string_view placeholder) {
  return aws::FindAttribute(request.expression_attribute_values, placeholder);
}

// DynamoDB refuses a string set that is empty or holds a member twice.
base::Result<void, aws::Error> checkSet(const aws::AttributeValue& value) {
  const std::vector<std::string>* members = value.AsStringSet();
  if (members == nullptr) return {};
  if (members->empty()) {
    return validation("One or more parameter values were invalid: An string set may not be empty");
  }
  if (std::set<std::string>(members->begin(), members->end()).size() != members->size()) {
    return validation(
        "One or more parameter values were invalid: Input collection contains duplicates");
  }
  return {};
}

// Whether a stored value equals a condition's value as DynamoDB compares them: sets by their
// members, whatever their order.
bool sameValue(const aws::AttributeValue& stored, const aws::AttributeValue& wanted) {
  const std::vector<std::string>* a = stored.AsStringSet();
  const std::vector<std::string>* b = wanted.AsStringSet();
  if (a == nullptr || b == nullptr) return stored == wanted;
  return a->size() == b->size() &&
         std::set<std::string>(a->begin(), a->end()) == std::set<std::string>(b->begin(), b->end());
}

// Whether the condition ("attribute_exists(a) AND b = :v AND attribute_not_exists(c)")
// holds for item (null: no such item); nullopt for a term this fake does not know.
std::optional<bool> conditionHolds(const aws::UpdateItemRequest& request, const aws::Item* item) {
  if (request.condition_expression.empty()) return true;
  bool holds = true;
  for (std::string_view term : split(request.condition_expression, " AND ")) {
    if (term.ends_with(")") && consume(term, "attribute_exists(")) {
      term.remove_suffix(1);
      holds = holds && item && aws::FindAttribute(*item, term);
    } else if (term.ends_with(")") && consume(term, "attribute_not_exists(")) {
      term.remove_suffix(1);
      holds = holds && !(item && aws::FindAttribute(*item, term));
    } else if (size_t eq = term.find(" = "); eq != std::string_view::npos) {
      const aws::AttributeValue* wanted = placeholderValue(request, term.substr(eq + 3));
      if (wanted == nullptr) return std::nullopt;
      const aws::AttributeValue* stored =
          item ? aws::FindAttribute(*item, term.substr(0, eq)) : nullptr;
      holds = holds && stored && sameValue(*stored, *wanted);
    } else {
      return std::nullopt;
    }
  }
  return holds;
}

void setAttribute(aws::Item& item, std::string_view name, const aws::AttributeValue& value) {
  for (auto& [n, v] : item) {
    if (n == name) {
      v = value;
      return;
    }
  }
  item.emplace_back(std::string(name), value);
}

// Applies "SET a = :v, ... REMOVE b, ..." to item; the values set go to updated_new too when
// the request asks for UPDATED_NEW.
base::Result<void, aws::Error> applyUpdate(const aws::UpdateItemRequest& request, aws::Item& item,
                                           aws::AttributeMap& updated_new) {
  const auto unsupported = [&] {
    return validation("fake table: unsupported update " + request.update_expression);
  };
  std::string_view expression = request.update_expression;
  while (!expression.empty()) {
    const bool set = consume(expression, "SET ");
    if (!set && !consume(expression, "REMOVE ")) return unsupported();
    size_t end = expression.find(set ? " REMOVE " : " SET ");
    for (std::string_view action : split(expression.substr(0, end), ", ")) {
      if (!set) {
        std::erase_if(item, [&](const auto& entry) { return entry.first == action; });
        continue;
      }
      size_t eq = action.find(" = ");
      if (eq == std::string_view::npos) return unsupported();
      const aws::AttributeValue* value = placeholderValue(request, action.substr(eq + 3));
      if (value == nullptr) return unsupported();
      setAttribute(item, action.substr(0, eq), *value);
      if (request.return_values == "UPDATED_NEW")
        setAttribute(updated_new, action.substr(0, eq), *value);
    }
    expression = end == std::string_view::npos ? "" : expression.substr(end + 1);
  }
  return {};
}

}  // namespace

aws::Error FakeServiceError(std::string code, std::string message) {
  return aws::Error{.code = std::move(code),
                    .message = std::move(message),
                    .status_code = 400,
                    .request_id = "FAKE0REQUEST0ID"};
}

aws::Item* FakeAccountTable::Find(const std::string& account_id) {
  for (aws::Item& item : items) {
    if (const std::string* key = aws::FindString(item, kKey); key && *key == account_id)
      return &item;
  }
  return nullptr;
}

base::Result<void, aws::Error> FakeAccountTable::before(const std::string& operation) {
  operations.push_back(operation);
  // A caller that loops on the table's answers fails its test instead of hanging it.
  if (operations.size() > kRequestLimit) {
    return FakeServiceError("FakeRequestLimit", "the fake table answers at most " +
                                                    std::to_string(kRequestLimit) + " requests");
  }
  if (!before_request) return {};
  return before_request(operation, *this);
}

base::Result<aws::GetItemResponse, aws::Error> FakeAccountTable::GetItem(
    const aws::GetItemRequest& request) {
  gets.push_back(request);
  if (auto hook = before("GetItem"); !hook.ok()) return hook.error();
  auto key = requestKey(request.key);
  if (!key.ok()) return key.error();
  aws::GetItemResponse answer;
  if (const aws::Item* item = Find(key.value())) answer.item = *item;
  if (edit_get_answer) edit_get_answer(request, answer);
  return answer;
}

base::Result<void, aws::Error> FakeAccountTable::ScanPages(
    std::span<const aws::ScanRequest> firsts, std::span<const aws::ScanVisitor> visitors) {
  // One page of each scan in turn, as the client reads scans side by side.
  std::vector<aws::ScanRequest> requests(firsts.begin(), firsts.end());
  std::vector<bool> open(requests.size(), true);
  for (size_t left = requests.size(); left > 0;) {
    for (size_t i = 0; i < requests.size(); ++i) {
      if (!open[i]) continue;
      auto answer = scanPage(requests[i]);
      if (!answer.ok()) return answer.error();
      aws::ScanResponse& page = answer.value();
      bool more = visitors[i].page(page.last_evaluated_key);
      if (more) {
        for (aws::Item& item : page.items) visitors[i].item(item);
        more = page.last_evaluated_key.has_value();
      }
      if (!more) {
        open[i] = false;
        --left;
        continue;
      }
      requests[i].exclusive_start_key = std::move(page.last_evaluated_key);
    }
  }
  return {};
}

base::Result<aws::ScanResponse, aws::Error> FakeAccountTable::scanPage(
    const aws::ScanRequest& request) {
  scans.push_back(request);
  if (auto hook = before("Scan"); !hook.ok()) return hook.error();
  // A segment is a run of the items in scan order, as the service's ranges of key hashes are.
  size_t first = 0;
  size_t last = items.size();
  if (request.segment) {
    const auto [segment, total] = *request.segment;
    if (total < 1 || segment < 0 || segment >= total) {
      return validation("fake table: segment " + std::to_string(segment) + " of " +
                        std::to_string(total));
    }
    first = items.size() * static_cast<size_t>(segment) / static_cast<size_t>(total);
    last = items.size() * static_cast<size_t>(segment + 1) / static_cast<size_t>(total);
  }
  if (request.exclusive_start_key) {
    auto key = requestKey(*request.exclusive_start_key);
    const aws::Item* start = key.ok() ? Find(key.value()) : nullptr;
    if (start == nullptr) return validation("The provided starting key is invalid");
    size_t after = static_cast<size_t>(start - items.data()) + 1;
    if (after <= first || after > last) {
      return validation("The provided Exclusive start key does not map to the provided segment");
    }
    first = after;
  }
  aws::ScanResponse answer;
  size_t end = std::min(last, first + page_size);
  answer.items.assign(items.begin() + static_cast<std::ptrdiff_t>(first),
                      items.begin() + static_cast<std::ptrdiff_t>(end));
  if (end < last)
    answer.last_evaluated_key = aws::Item{{kKey, *aws::FindAttribute(items[end - 1], kKey)}};
  if (edit_scan_answer) edit_scan_answer(request, answer);
  return answer;
}

base::Result<aws::UpdateItemResponse, aws::Error> FakeAccountTable::UpdateItem(
    const aws::UpdateItemRequest& request) {
  updates.push_back(request);
  if (auto hook = before("UpdateItem"); !hook.ok()) return hook.error();
  auto key = requestKey(request.key);
  if (!key.ok()) return key.error();
  for (const auto& [placeholder, value] : request.expression_attribute_values) {
    if (auto refused = checkSet(value); !refused.ok()) return refused.error();
  }
  aws::Item* item = Find(key.value());
  std::optional<bool> holds = conditionHolds(request, item);
  if (!holds)
    return validation("fake table: unsupported condition " + request.condition_expression);
  if (!*holds) {
    return FakeServiceError("ConditionalCheckFailedException", "The conditional request failed");
  }
  aws::Item updated = item ? *item : request.key;
  aws::UpdateItemResponse answer;
  if (auto refused = applyUpdate(request, updated, answer.attributes); !refused.ok()) {
    return refused.error();
  }
  if (item) {
    *item = std::move(updated);
  } else {
    items.push_back(std::move(updated));
  }
  ++writes;
  return answer;
}

}  // namespace quillet::awsservices
