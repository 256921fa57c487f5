// Text helpers over UTF-8: Unicode lower-casing, substring search and replacement, quoting
// with escapes (of a text, a character and a list of words), escaping of control characters in
// texts from outside, and title-casing of words. Texts are
// taken as UTF-8; a byte that does not begin a valid sequence is handled as each function states.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::base {

// Appends text with every character mapped to its simple Unicode lower-case form.
// Characters without a mapping and bytes that are not valid UTF-8 are copied unchanged.
void AppendLower(std::string& out, std::string_view text);

// The text lower-cased as by AppendLower.
std::string ToLower(std::string_view text);

// True when part occurs in text, compared byte for byte; the empty part occurs everywhere.
bool Contains(std::string_view text, std::string_view part);

// The text with every occurrence of from replaced by to, found left to right without
// overlaps. An empty from matches nothing, so the text comes back unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Appends text in double quotes with escapes: \" and \\; \a \b \f \n \r \t \v; \xNN for other
// characters below U+0020 and for bytes that do not begin valid UTF-8; \uNNNN or \UNNNNNNNN
// for other characters that are not printable (letters, marks, numbers, punctuation, symbols
// and the ASCII space are). Hexadecimal digits are lower case.
void AppendQuoted(std::string& out, std::string_view text);

// The text quoted as by AppendQuoted.
std::string Quote(std::string_view text);

// Whether AppendQuoted writes the text between its quotes unchanged (it has nothing to escape).
bool QuotedAsIs(std::string_view text);

// The first character of text in single quotes, escaped as by AppendQuoted except that the
// single quote, not the double quote, takes a backslash: 'a', '\''. An empty text gives ''.
std::string QuoteChar(std::string_view text);

// "[", the words separated by one blank, "]"; each word in back quotes, or quoted as by
// AppendQuoted when it holds a back quote, a control character or a byte that is not UTF-8.
std::string QuoteWords(const std::vector<std::string>& words);

// Appends text with every control character except tab escaped as AppendQuoted escapes it:
// \a \b \f \n \r \v, \xNN for the other C0 controls, \u007f for DEL, \u0080 to \u009f for
// the C1 controls, and \xNN for a byte 0x80-0x9F outside a valid UTF-8 sequence (a C1 control to
// a terminal that reads bytes). Everything else is copied unchanged, backslashes and other
// bytes that are not UTF-8 included: a text without control characters comes back as it is.
// For texts from the table or the network, so that every line written is one of our own.
// Tabs::kEscape escapes the tab as well (\t), for a text that stands as one word of a message,
// such as an error code.
enum class Tabs { kKeep, kEscape };
void AppendEscapedControls(std::string& out, std::string_view text, Tabs tabs = Tabs::kKeep);

// The text escaped as by AppendEscapedControls.
std::string EscapeControls(std::string_view text, Tabs tabs = Tabs::kKeep);

// Whether text holds a control character, tab included: U+0000-U+001F, DEL, U+0080-U+009F, or
// a byte 0x80-0x9F outside a valid UTF-8 sequence.
bool HasControlCharacter(std::string_view text);

// Whether text is valid UTF-8 throughout (no byte that DecodeUtf8 finds invalid).
bool IsValidUtf8(std::string_view text);

// The text with the first character of every word in its Unicode title-case form; no other
// character changes case. Words are separated by every ASCII character other than letters,
// digits and '_', and by Unicode white space outside ASCII. Bytes that are not valid UTF-8
// become U+FFFD, which separates nothing.
std::string TitleCase(std::string_view text);

}  // namespace quillet::base
