// Helpers shared by the contacts tests: organisation addresses of the build's mail suffix, and
// the messages of captured log lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/organisation.h"

namespace quillet::contacts {

// The address local + the organisation mail suffix.
inline std::string Org(std::string_view local) {
  return std::string(local) + std::string(kOrgMailSuffix);
}

// The messages of the log entries in captured standard error, each without its
// "YYYY/MM/DD HH:MM:SS " prefix; the lines of a several-line entry are joined by line feeds.
inline std::vector<std::string> LogMessages(const std::string& captured) {
  constexpr std::string_view kShape = "0000/00/00 00:00:00 ";
  std::vector<std::string> messages;
  std::istringstream lines(captured);
  for (std::string line; std::getline(lines, line);) {
    std::string shape = line.substr(0, kShape.size());
    std::replace_if(
        shape.begin(), shape.end(), [](char c) { return c >= '0' && c <= '9'; }, '0');
    if (shape == kShape) {
      messages.push_back(line.substr(kShape.size()));
    } else {
      EXPECT_FALSE(messages.empty()) << "a log entry without its date and time: " << line;
      if (!messages.empty()) messages.back() += "\n" + line;
    }
  }
  return messages;
}

}  // namespace quillet::contacts
