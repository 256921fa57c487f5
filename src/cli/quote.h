// Quoting of texts in the command-line layer's messages: a text in double quotes with
// escapes, an option letter in single quotes, and a word list in brackets with each word
// in back quotes (double quotes when a back quote or a control character rules them out).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::cli {

// The text in double quotes. Double quote and backslash get a backslash; \a \b \f \n \r
// \t \v stand for those controls; other characters below U+0020 and invalid bytes become
// \xHH; other non-printable characters become \uHHHH or \UHHHHHHHH (lower-case hex).
// Printable: Unicode letters, marks, numbers, punctuation, symbols and the ASCII space.
std::string QuoteText(std::string_view text);

// The one character at the start of `letter` in single quotes, escaped as by QuoteText
// except that the single quote, not the double quote, takes a backslash: 'a', '\''.
std::string QuoteLetter(std::string_view letter);

// "[", the words separated by one blank, "]"; each word in back quotes, or as QuoteText
// when it holds a back quote, a control character or an invalid byte.
std::string QuoteWords(const std::vector<std::string>& words);

}  // namespace quillet::cli
