#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/readers.h"

namespace quillet::config {
namespace {

struct Document {
  std::string text;
  bool ok;
};

std::string Repeat(std::string_view part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

constexpr int kTooDeep = kMaxNestingDepth + 1;

TEST(ParseHcl, Documents) {
  const std::vector<Document> documents = {
      {"", true},
      {"# hash\n// slashes\n/* block\ncomment */\n", true},
      {"a = 1\nb = -1.5e3\nc = 0x1F\nd = true\ne = \"text\"\n\"quoted key\" = false\n", true},
      {"provider \"aws\" {\n  region = \"us-east-1\"\n}\n", true},
      {"resource \"a\" \"b\" {\n  count = 2\n  tags = { x = \"y\", z = [1, 2,] }\n}\n", true},
      {"list = [{a = 1}, {b = [\"c\"]}, <<EOF\nin a list\nEOF\n]\n", true},
      {"a = 1, b = 2\nblock {}\nname.with-dots = 3\n", true},
      {"s = \"${var.x} and ${lookup(m, \"k\")} and ${\n  f({})\n}\"\n", true},
      {"s = \"tab\\t quote\\\" \\u00e9 \\U0001F600 \\x41 \\101 \\$\"\n", true},
      {"h = <<EOF\nline one\n  EOF is not alone here\nEOF\n", true},
      {"h = <<-EOF\n    indented\n    EOF\n", true},
      {"h = <<EOF\r\ncrlf\r\nEOF\r\n", true},
      {"a = " + Repeat("{b = ", 50) + "1" + Repeat("}", 50) + "\n", true},
      {"a = ", false},
      {"a = \"unterminated\n", false},
      {"a = \"line\nbreak\"\n", false},
      {"a = \"${unterminated\n", false},
      {"a = <<EOF\nnever closed\n", false},
      {"a = <<EOF\n  EOF\n", false},  // only <<- allows an indented anchor
      {"a = <<\nx\n", false},
      {"a = <<EOF trailing\nEOF\n", false},
      {"/* never closed\na = 1\n", false},
      {"a = 1 / 2\n", false},
      {"a = [1, 2\n", false},
      {"a = [1 2]\n", false},
      {"block {\n", false},
      {"a = {b = 1\n", false},
      {"a = 1 }\n", false},
      {"a = foo\n", false},  // bare words are no values
      {"a \"b\" = 1\n", false},
      {"a = 'single'\n", false},
      {"a = \"\\q\"\n", false},
      {"a = \"\\u12\"\n", false},
      {"a = \"ends in an escape\\", false},
      {"a = 1.\n", false},
      {"a = 12abc\n", false},
      {"= 1\n", false},
      {"a = " + Repeat("[", kTooDeep) + Repeat("]", kTooDeep) + "\n", false},
      {Repeat("a {", kTooDeep) + Repeat("}", kTooDeep), false},
      {"s = \"" + Repeat("${", kTooDeep) + Repeat("}", kTooDeep) + "\"\n", false},
      {Repeat("[", 100000), false},
  };
  for (const Document& d : documents) {
    base::Status status = ParseHcl(d.text);
    EXPECT_EQ(status.ok(), d.ok) << "document:\n" << d.text << "\nerror: " << status.message();
  }
}

}  // namespace
}  // namespace quillet::config
