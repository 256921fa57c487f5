#include "accounts.h"

#include <algorithm>
#include <random>
#include <string_view>

#include "aws/core/json_writer.h"
#include "aws/dynamodb/attribute_codec.h"

namespace quillet::bench {
namespace {

constexpr std::string_view kFirstNames[] = {
    "clara",  "jonas", "marcus", "nadia", "priya", "aoife",  "mei",   "patrick", "yusuf",
    "declan", "elena", "oliver", "lars",  "tomas", "ingrid", "kwame", "sofia",   "rafael",
    "hannah", "omar",  "lucia",  "björn", "chen",  "fatima", "noah",  "amara",   "dmitri"};
constexpr std::string_view kLastNames[] = {
    "vance",  "weber",  "lindqvist", "haddad",   "raman",   "o'brien", "tanaka",
    "doyle",  "demir",  "mcneil",    "petrova",  "brennan", "eriksen", "garcia-lopez",
    "larsen", "mensah", "rossi",     "silva",    "fischer", "nasser",  "moreno",
    "ström",  "wang",   "okafor",    "kowalski", "novak",   "ivanova", "dubois"};
constexpr std::string_view kTeams[] = {"platform",  "payments", "identity", "search",  "data",
                                       "billing",   "mobile",   "security", "finops",  "web",
                                       "logistics", "support",  "ml",       "network", "edge"};
constexpr std::string_view kStages[] = {"prod", "staging", "dev", "sandbox", "audit", "shared"};

template <typename T, std::size_t N>
std::string_view pick(std::mt19937& random, const T (&options)[N]) {
  return options[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

// The addresses of 2 to 6 distinct people.
std::vector<std::string> people(std::mt19937& random) {
  const std::size_t count = std::uniform_int_distribution<std::size_t>(2, 6)(random);
  std::vector<std::string> emails;
  while (emails.size() < count) {
    std::string email = std::string(pick(random, kFirstNames)) + "." +
                        std::string(pick(random, kLastNames)) + "@halvorn.com";
    if (std::find(emails.begin(), emails.end(), email) == emails.end()) {
      emails.push_back(std::move(email));
    }
  }
  return emails;
}

aws::Item makeAccount(std::mt19937& random) {
  std::string id;
  for (int i = 0; i < 12; ++i) id.push_back(static_cast<char>('0' + random() % 10));
  std::string label = std::string(pick(random, kTeams)) + "-" + std::string(pick(random, kStages));
  return {{"account_id", aws::AttributeValue::S(id)},
          {"account_label", aws::AttributeValue::S(label)},
          {"account_email", aws::AttributeValue::S("aws-" + label + "@postvane.halvorn.com")},
          {"account_owner_emails", aws::AttributeValue::SS(people(random))},
          {"technical_emails", aws::AttributeValue::SS(people(random))}};
}

}  // namespace

std::vector<aws::Item> MakeAccounts(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<aws::Item> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) items.push_back(makeAccount(random));
  return items;
}

std::string ScanResponseJson(const std::vector<aws::Item>& items) {
  aws::JsonWriter writer;
  writer.BeginObject();
  writer.Key("Items");
  writer.BeginArray();
  for (const auto& item : items) aws::WriteAttributeMap(writer, item);
  writer.EndArray();
  if (!items.empty()) {
    writer.Key("LastEvaluatedKey");
    aws::WriteAttributeMap(writer, {items.back().front()});
  }
  writer.EndObject();
  const std::string count = std::to_string(items.size());
  return "{\"Count\":" + count + ",\"ScannedCount\":" + count + "," + writer.text().substr(1);
}

std::string ScanResponseOfSize(std::size_t min_bytes, std::uint32_t seed) {
  // About 415 bytes a record; grow the count until the body is large enough.
  std::size_t count = min_bytes / 450 + 1;
  while (true) {
    std::string body = ScanResponseJson(MakeAccounts(count, seed));
    if (body.size() >= min_bytes) return body;
    count += count / 20 + 1;
  }
}

}  // namespace quillet::bench
