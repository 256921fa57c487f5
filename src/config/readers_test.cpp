#include "config/readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet::config {
namespace {

using Reader = base::Status (*)(std::string_view);

struct Document {
  std::string text;
  bool ok;
};

void ExpectVerdicts(Reader reader, const std::vector<Document>& documents) {
  for (const Document& d : documents) {
    base::Status status = reader(d.text);
    EXPECT_EQ(status.ok(), d.ok) << "document:\n" << d.text << "\nerror: " << status.message();
  }
}

std::string Repeat(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// `open` repeated depth times, then `close` as often.
std::string Nested(std::string_view open, std::string_view close, int depth) {
  return Repeat(open, depth) + Repeat(close, depth);
}

constexpr int kTooDeep = kMaxNestingDepth + 5;

TEST(ParseJson, Documents) {
  ExpectVerdicts(ParseJson, {
                                {"{}", true},
                                {R"({"a": [1, 2.5e3, true, null, {"b": "x\u00e9\n"}]})", true},
                                {"null", true},
                                {"{\"a\": " + Nested("[", "]", 50) + "}", true},
                                {"", false},
                                {"{\"a\": 1", false},
                                {R"({"a": "unterminated})", false},
                                {"[1, 2]", false},  // not an object: no settings by name
                                {R"({"a": 1} {"b": 2})", false},
                                {R"({"a": "\u12"})", false},
                                {R"({"a": tru})", false},
                                {"{\"a\": \"\xff\"}", false},
                                {"{\"a\": " + Nested("[", "]", kTooDeep) + "}", false},
                                {Nested("[", "]", 100000), false},
                            });
}

TEST(ParseToml, Documents) {
  ExpectVerdicts(
      ParseToml,
      {
          {"", true},
          {"a = 1\n[t]\nb = \"x\"\n[[arr]]\nc = 1.5\nd = 1979-05-27T07:32:00Z\n", true},
          {"a.b.'c d'.e = 1\nf = [1.5, 2.5, 3.5]\n", true},
          {"s = \"\"\"multi\nline\"\"\"\nl = '''raw\\'''\n", true},
          {Repeat("k.", 50) + "k = 1\n", true},
          {"name = \"Ölçü Ə\" # Ж\n", true},
          {"a = \n", false},
          {"a = \"unterminated\n", false},
          {"s = \"\"\"never closed\n", false},
          {"[t\n", false},
          {"a = 1\na = 2\n", false},
          {"[\r s", false},  // a carriage return without a line feed
          {"[$]\n", false},
          {"Ə = 1\n", false},  // U+018F: toml++ declares it unreachable in its white-space test
          {"a = \"bell \x07\"\n", false},
          {"a = " + Nested("[", "]", kTooDeep) + "\n", false},
          {"a = " + Repeat("{b = ", kTooDeep) + "1" + Repeat("}", kTooDeep) + "\n", false},
          {Repeat("k.", kTooDeep) + "k = 1\n", false},
          {"[" + Repeat("t.", 200000) + "t]\n", false},
      });
}

TEST(ParseYaml, Documents) {
  ExpectVerdicts(ParseYaml,
                 {
                     {"", true},
                     {"# only a comment\n", true},
                     {"a: 1\nb: [1, 2]\nc: {d: e}\nf:\n  - g\n  - h: i\n", true},
                     {"---\na: 1\n---\nb: 2\n", true},
                     {"a: &x {b: 1}\nc: *x\n", true},
                     {"a: [1, 2\n", false},
                     {"a: \"unterminated\n", false},
                     {"a: 'unterminated\nb: 1\n", false},
                     {"a: 'it''s'\nb: !!str \"tagged\"\nc: &x 'anchored'\nd: it's plain\n", true},
                     {"- a\n- b\n", false},  // not a mapping
                     {"just text\n", false},
                     {"a: b: c\n", false},
                     {"a: *unknown\n", false},
                     {" ,\n", false},
                     {"a: 1\n,\n", false},
                     {"a: 1\n---\n- b\n", false},
                     {Nested("[", "]", 100000), false},
                     {Repeat("{a: ", 100000), false},
                 });
}

TEST(ParseProperties, Documents) {
  ExpectVerdicts(
      ParseProperties,
      {
          {"", true},
          {"# comment\n! comment\nkey=value\nkey2 : value\nkey3 value\nkey only\n", true},
          {"a = one \\\n    two \\\n three\n", true},
          {"u = \\u00e9\\u00E9\r\nk\\=ey = v\r\n", true},
          {"a = \\\\uzz\n", true},  // an escaped backslash, then plain "uzz"
          {"# \\uZZZZ in a comment\n", true},
          {"a = \\u00\\\n  41\n", true},  // the escape is read after the lines are joined
          {"a = b\\", true},
          {"a = \\u12\n", false},
          {"a = \\uZZZZ\n", false},
          {"a = \\u00e", false},
          {"\\uxyzw = key\n", false},
          {"a = \\u00\\\n  zz\n", false},
      });
}

TEST(ParseDotenv, Documents) {
  ExpectVerdicts(ParseDotenv, {
                                  {"", true},
                                  {"# comment\nA=1\n\nexport B=two\nC = spaced value\n", true},
                                  {"D=\"quoted \\\" with escape\"\nE='single $X \\'\n", true},
                                  {"F=\"multi\nline\"\nG=\nH=\"x\" # comment\n", true},
                                  {"export=1\na.b-c=2\r\nI=x#not a comment\n", true},
                                  {"just words\n", false},
                                  {"A\n", false},
                                  {"=value\n", false},
                                  {"export A\n", false},
                                  {"A=\"unterminated\n", false},
                                  {"A='unterminated\n", false},
                                  {"A=\"x\" junk\n", false},
                                  {"A=\"ends in an escape\\", false},
                              });
}

TEST(ParseIni, Documents) {
  ExpectVerdicts(
      ParseIni,
      {
          {"", true},
          {"; c\n# c\nglobal = 1\n[section]\nkey = value\nother: v\n[a.b] ; c\nempty =\n", true},
          {"[s]\nkey = first\n  second line\n\tthird\n", true},
          {"\xEF\xBB\xBF[s]\r\nk = v\r\n", true},
          {"[s]\n\tname = a\n\temail = b\n", true},
          {"[section\nk = v\n", false},
          {"[]\n", false},
          {"[s] junk\n", false},
          {"[s]\njust words\n", false},
          {"[s]\n= no key\n", false},
          {"[s]\n  words\n", false},
      });
}

TEST(Readers, RefuseOversizedDocumentsAndSurviveHostileBytes) {
  const Reader readers[] = {ParseJson, ParseToml,   ParseYaml, ParseProperties,
                            ParseHcl,  ParseDotenv, ParseIni};
  // Blank space is a valid document in most formats: only the size makes it fail.
  std::string oversized(kMaxDocumentBytes + 1, ' ');
  std::string hostile = std::string("\0\xff\"'[{\\u<<", 11) + Repeat("\\\"${[{", 10000);
  for (Reader reader : readers) {
    EXPECT_FALSE(reader(oversized).ok());
    EXPECT_FALSE(reader(hostile).ok());
  }
}

}  // namespace
}  // namespace quillet::config
