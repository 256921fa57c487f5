/*
 * Converts between RFC 3339 text and system_clock times. ParseRfc3339 reads fixed-width fields at
 * fixed positions, then an optional fraction, and gives the rest to zoneOffsetMinutes; it checks
 * the range in whole seconds before it adds the fraction. FormatRfc3339 drops what is below a
 * second, so a fraction does not survive a round trip.
 */
#include "aws/core/rfc3339.h"

#include <cstdio>

namespace quillet::aws {
namespace {

using std::chrono::system_clock;

// Reads exactly `digits` decimal digits at text[pos].
std::optional<int> number(std::string_view text, size_t pos, size_t digits) {
  if (pos + digits > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = pos; i < pos + digits; ++i) {
    // Signs and spaces are refused as well, so "+024" is not a year.
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The zone suffix as an offset east of UTC, in minutes.
std::optional<int> zoneOffsetMinutes(std::string_view zone) {
  // The whole rest of the text is compared, so trailing characters after the zone make the time
  // unreadable.
  if (zone == "Z" || zone == "z" || zone == "UTC") return 0;
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
    return std::nullopt;
  }
  auto hours = number(zone, 1, 2);
  auto minutes = number(zone, 4, 2);
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  int offset = *hours * 60 + *minutes;
  // "+02:00" gives 120 and "-04:30" gives -270.
  return zone[0] == '-' ? -offset : offset;
}

// The whole seconds that system_clock can hold with a fraction added: it counts nanoseconds
// in 64 bits, from September 1677 to April 2262. Times outside are refused, not overflowed.
std::chrono::sys_seconds earliestSecond() {
  // Rounded up, because the second that contains the minimum starts before it.
  return std::chrono::ceil<std::chrono::seconds>(system_clock::time_point::min());
}
std::chrono::sys_seconds latestSecond() {
  // The last second is only partly within range, so it is given up; any fraction below one second
  // then fits on top.
  return std::chrono::floor<std::chrono::seconds>(system_clock::time_point::max()) -
         std::chrono::seconds(1);
}

}  // namespace

std::optional<system_clock::time_point> ParseRfc3339(std::string_view text) {
  auto year = number(text, 0, 4);
  auto month = number(text, 5, 2);
  auto day = number(text, 8, 2);
  auto hour = number(text, 11, 2);
  auto minute = number(text, 14, 2);
  auto second = number(text, 17, 2);
  // The number checks must come first: the seconds field ends at index 18, so once it has been
  // read, the separator positions exist.
  if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(*year),
                                   std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  // A second of 60 is let through and carried by the sum below, so 23:59:60 becomes midnight of
  // the next day.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  size_t pos = 19;
  std::chrono::nanoseconds fraction(0);
  if (pos < text.size() && text[pos] == '.') {
    size_t start = ++pos;
    long long scale = 100000000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // The first digit weighs 100000000 ns, so ".5" adds 500000000. After nine digits the scale
      // is 0, and further digits are read but add nothing.
      fraction += std::chrono::nanoseconds((text[pos] - '0') * scale);
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  auto offset = zoneOffsetMinutes(text.substr(pos));
  if (!offset) return std::nullopt;
  // The offset counts east of UTC, so it is subtracted: 14:00 at +02:00 is 12:00 UTC. The minutes
  // may turn negative or pass 59, and the sum carries them into hours and days.
  std::chrono::sys_seconds time = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                                  std::chrono::minutes(*minute - *offset) +
                                  std::chrono::seconds(*second);
  if (time < earliestSecond() || time > latestSecond()) return std::nullopt;
  return std::chrono::time_point_cast<system_clock::duration>(time) + fraction;
}

std::string FormatRfc3339(system_clock::time_point time) {
  // Rounding down, not toward zero, keeps the time of day non-negative before 1970: half a second
  // before the epoch prints as 23:59:59 on 31 December 1969.
  auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  auto days = std::chrono::floor<std::chrono::days>(seconds);
  std::chrono::year_month_day date(days);
  std::chrono::hh_mm_ss clock(seconds - days);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return buffer;
}

}  // namespace quillet::aws
