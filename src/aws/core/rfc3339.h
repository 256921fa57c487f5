// Date-and-time texts of the token cache and credential_process output: RFC 3339 as AWS
// tools write it ("2024-05-01T12:30:00Z", with optional fraction or UTC offset).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::aws {

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction]" followed by "Z", "+HH:MM", "-HH:MM" or "UTC"
// (which older AWS CLI versions wrote). nullopt for anything else, including an invalid date
// and a time the system clock cannot hold (before September 1677 or after April 2262).
std::optional<std::chrono::system_clock::time_point> ParseRfc3339(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC, whole seconds.
std::string FormatRfc3339(std::chrono::system_clock::time_point time);

}  // namespace quillet::aws
