#include "cli/parse.h"

#include <gtest/gtest.h>

namespace quillet::cli {
namespace {

OptionSet sampleSet() {
  OptionSet set;
  set.Add(TextListOption("search", 's', "texts"));
  set.Add(TextOption("account", 'a', "account"));
  set.Add(TextListOption("technical", 't', "list"));
  set.Add(BooleanOption("add", 0, "add"));
  set.Add(BooleanOption("help", 'h', "help"));
  set.Add(BooleanOption("verbose", 'v', "verbose"));
  set.Add(TextOption("config", 0, "config"));
  return set;
}

// The given options with their values, then the positional words: "add=true s=[a|b] | x".
std::string describe(const OptionSet& set, const std::vector<std::string>& args) {
  std::string out;
  for (const Option* o : set.Options()) {
    if (!set.Given(o->name)) continue;
    out += o->name + "=";
    switch (o->kind()) {
      case OptionKind::kBoolean:
        out += set.Bool(o->name) ? "true" : "false";
        break;
      case OptionKind::kText:
        out += set.Text(o->name);
        break;
      case OptionKind::kTextList: {
        std::vector<std::string> list = set.List(o->name);
        out += "[";
        for (std::size_t i = 0; i < list.size(); ++i) out += (i ? "|" : "") + list[i];
        out += "]";
      }
    }
    out += " ";
  }
  out += "|";
  for (const auto& a : args) out += " " + a;
  return out;
}

struct Row {
  std::vector<std::string> words;
  std::string want;  // describe() of the result, or the error message
};

void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    OptionSet set = sampleSet();
    auto got = ParseOptions(set, row.words);
    std::string text = got.ok() ? describe(set, got.value()) : got.error().message();
    std::string shown;
    for (const auto& w : row.words) shown += "[" + w + "]";
    EXPECT_EQ(text, row.want) << shown;
  }
}

TEST(ParseOptions, LongAndLetterForms) {
  check({
      {{}, "|"},
      {{"x", "", "-", "y"}, "| x  - y"},
      {{"--account", "123"}, "account=123 |"},
      {{"--account=123"}, "account=123 |"},
      {{"--account="}, "account= |"},
      {{"--account", "--add"}, "account=--add |"},  // a value is taken whatever it looks like
      {{"-a", "123"}, "account=123 |"},
      {{"-a123"}, "account=123 |"},
      {{"-a=123"}, "account=123 |"},
      {{"-a="}, "account== |"},  // "=" alone is the value itself
      {{"-a", "-v"}, "account=-v |"},
      {{"-va", "1"}, "account=1 verbose=true |"},
      {{"-vh"}, "help=true verbose=true |"},
      {{"-av"}, "account=v |"},
      {{"--account", "1", "--account", "2"}, "account=2 |"},
      {{"x", "--add", "y", "-v", "z"}, "add=true verbose=true | x y z"},
      {{"--", "--add", "-v"}, "| --add -v"},
      {{"a", "--", "b", "--"}, "| a b --"},
  });
}

TEST(ParseOptions, BooleanValues) {
  check({
      {{"--add"}, "add=true |"},
      {{"--add=false"}, "add=false |"},  // still given
      {{"--add", "false"}, "add=true | false"},
      {{"--add=1"}, "add=true |"},
      {{"--add=t"}, "add=true |"},
      {{"--add=T"}, "add=true |"},
      {{"--add=TRUE"}, "add=true |"},
      {{"--add=True"}, "add=true |"},
      {{"--add=0"}, "add=false |"},
      {{"--add=f"}, "add=false |"},
      {{"--add=F"}, "add=false |"},
      {{"--add=FALSE"}, "add=false |"},
      {{"--add=False"}, "add=false |"},
      {{"--add=tRUE"}, R"(invalid argument "tRUE" for "--add" flag: expected true or false)"},
      {{"--add=yes"}, R"(invalid argument "yes" for "--add" flag: expected true or false)"},
      {{"--add="}, R"(invalid argument "" for "--add" flag: expected true or false)"},
      {{"-v=false"}, "verbose=false |"},
      {{"-v=x"}, R"(invalid argument "x" for "-v, --verbose" flag: expected true or false)"},
      {{"-v="}, "unknown shorthand flag: '=' in -v="},  // "=" alone is the next letter
  });
}

TEST(ParseOptions, ListValues) {
  check({
      {{"--search", "a,b", "--search", "c"}, "search=[a|b|c] |"},
      {{"-s", "a,b"}, "search=[a|b] |"},
      {{"--search=a,b"}, "search=[a|b] |"},
      {{"-sa,b"}, "search=[a|b] |"},
      {{"--search="}, "search=[] |"},  // empty value: empty list, still given
      {{"--search", ""}, "search=[] |"},
      {{"--search", R"("")"}, "search=[] |"},  // one single empty field reads back empty
      {{"--search", ","}, "search=[|] |"},
      {{"--search", "x, y"}, "search=[x| y] |"},
      {{"--search", R"("a,b",c)"}, "search=[a,b|c] |"},
      {{"-s", "a", "-s", "", "-s", "b"}, "search=[a|b] |"},
      {{"--search", R"(a"b)"},
       R"(invalid argument "a\"b" for "-s, --search" flag: a double quote stands inside a field that is not quoted)"},
      {{"--search=\"open"},
       R"(invalid argument "\"open" for "-s, --search" flag: a quoted field has no closing double quote)"},
  });
}

TEST(ParseOptions, Refusals) {
  check({
      {{"---account"}, "bad flag syntax: ---account"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--account"}, "flag needs an argument: --account"},
      {{"--search"}, "flag needs an argument: --search"},
      {{"-a"}, "flag needs an argument: 'a' in -a"},
      {{"-va"}, "flag needs an argument: 'a' in -va"},
      {{"--nosuch"}, "unknown flag: --nosuch"},
      {{"--nosuch=1", "--account"}, "unknown flag: --nosuch"},  // the first refusal wins
      {{"--toggle=x"}, "unknown flag: --toggle"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-vx"}, "unknown shorthand flag: 'x' in -vx"},
      {{"-\xc3\xa9"}, "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9"},
      {{"-'"}, R"(unknown shorthand flag: '\'' in -')"},
      {{"--add", "--account"}, "flag needs an argument: --account"},
  });
}

TEST(OptionSet, GivenMarksAndCount) {
  OptionSet set = sampleSet();
  auto got = ParseOptions(set, {"--search", "a", "-s", "b", "--add=false", "--config", "c"});
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(set.GivenCount(), 3);  // search twice counts once
  EXPECT_TRUE(set.Given("add"));
  EXPECT_FALSE(set.Bool("add"));
  EXPECT_FALSE(set.Given("account"));
  EXPECT_EQ(set.Text("nosuch"), "");
  EXPECT_EQ(set.List("account"), std::vector<std::string>{});  // wrong kind reads empty
}

TEST(OptionSet, DefaultsAndLetterClashes) {
  OptionSet set;
  set.Add(TextListOption("tags", 't', "", {"x", "y"}));
  set.Add(BooleanOption("toggle", 't', ""));  // letter taken: added without it
  set.Add(TextOption("tags", 0, ""));         // name taken: ignored
  EXPECT_EQ(set.List("tags"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(set.FindLetter(U't')->name, "tags");
  EXPECT_EQ(set.Find("toggle")->letter, 0);
  ASSERT_TRUE(ParseOptions(set, {"--tags", "a", "--tags", "b"}).ok());
  EXPECT_EQ(set.List("tags"), (std::vector<std::string>{"a", "b"}));  // default replaced once
}

}  // namespace
}  // namespace quillet::cli
