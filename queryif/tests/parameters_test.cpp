// Placeholders and how values go into a statement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parameters.h"

namespace {

using nvdxl32::Delimiters;
using nvdxl32::PutValuesIn;

// Each case first counts the placeholders, then gives one value per placeholder in order. A ";"
// splits a value into items only when the placeholder sits in apostrophes after %VALUES. For
// example, X;Y becomes X'' ''Y, so the text reads 'X'' ''Y'. Anywhere else, the semicolon is kept
// as typed.
TEST(ParametersTest, ValuesReplaceTheirPlaceholders) {
  struct Case {
    const char* name;
    std::string text;
    Delimiters delimiters;
    std::vector<std::string> values;
    std::string expected;
  };
  const Case cases[] = {
      {"character value", "SELECT * FROM LIB/F WHERE A = '[Code]'", {}, {"ABC"},
       "SELECT * FROM LIB/F WHERE A = 'ABC'"},
      {"list value", "WHERE A IN %VALUES ('[Codes]')", {}, {"X;Y"}, "WHERE A IN %VALUES ('X'' ''Y')"},
      {"semicolon outside a list", "WHERE A = '[Code]'", {}, {"X;Y"}, "WHERE A = 'X;Y'"},
      {"list rule needs the apostrophe", "WHERE A IN %VALUES ([Codes])", {}, {"1;2"}, "WHERE A IN %VALUES (1;2)"},
      {"value holding a delimiter is taken as typed", "A = '[P1]' AND B = '[P2]'", {}, {"x[y", "z]"},
       "A = 'x[y' AND B = 'z]'"},
      {"empty values", "A = [N] AND B = '[C]'", {}, {"", ""}, "A =  AND B = ''"},
      {"other delimiters", "A = '{Code}' AND B = [kept]", {'{', '}'}, {"1"}, "A = '1' AND B = [kept]"},
      {"no closing delimiter runs to the end", "A = '[Code", {}, {"9"}, "A = '9"},
      {"list placeholder at the very start", "'[P]'", {}, {"a;b"}, "'a;b'"},
  };
  for (const Case& c : cases) {
    // Labels are taken from the text with the case's delimiters. An empty Delimiters gives [ and
    // ]. The count must equal the number of values, or the case stops here.
    auto labels = nvdxl32::ParameterLabels(c.text, c.delimiters);
    ASSERT_EQ(labels.size(), c.values.size()) << c.name;
    const auto result = PutValuesIn(c.text, c.delimiters, c.values, labels);
    // A refused result has no text and a problem string, which is shown here together with the
    // case name.
    ASSERT_TRUE(result.text) << c.name << ": " << result.problem;
    EXPECT_EQ(*result.text, c.expected) << c.name;
  }
}

TEST(ParametersTest, LabelsAndDelimiters) {
  // An opening delimiter without a closing one still gives a label; it runs to the end of the text
  // and is empty here.
  EXPECT_EQ(nvdxl32::ParameterLabels("a [One] b [Two words] c [", {}),
            (std::vector<std::string>{"One", "Two words", ""}));
  // A label is cut to its first 49 characters.
  EXPECT_EQ(nvdxl32::ParameterLabels("[" + std::string(60, 'L') + "]", {})[0], std::string(49, 'L'));
  // The last ] has no opening delimiter, so only two placeholders count.
  EXPECT_EQ(nvdxl32::CountParameters("[a] [b] ]", {}), 2u);
  // An empty or null string gives the default brackets. A single character serves as both the
  // opening and the closing delimiter.
  const Delimiters fromEmpty = nvdxl32::DelimitersFrom("");
  EXPECT_EQ(fromEmpty.open, '[');
  EXPECT_EQ(fromEmpty.close, ']');
  const Delimiters fromNull = nvdxl32::DelimitersFrom(nullptr);
  EXPECT_EQ(fromNull.open, '[');
  const Delimiters angle = nvdxl32::DelimitersFrom("<>");
  EXPECT_EQ(angle.open, '<');
  EXPECT_EQ(angle.close, '>');
  const Delimiters single = nvdxl32::DelimitersFrom("#");
  EXPECT_EQ(single.close, '#');
}

TEST(ParametersTest, ResultsThatWouldNotFitAreRefusedWithAReason) {
  // 101 list items of 3 characters: 303 + 100 * 5 = 803 characters > 503.
  std::string list = "abc";
  for (int i = 0; i < 100; ++i) list += ";abc";
  const std::string text = "A IN %VALUES ('[Codes]')";
  auto refused = PutValuesIn(text, {}, {list}, {"Codes"});
  EXPECT_FALSE(refused.text);
  // The refusal names the label of the placeholder that overflowed.
  EXPECT_NE(refused.problem.find("Codes"), std::string::npos) << refused.problem;
  // 503 characters fit exactly.
  auto fits = PutValuesIn("'[P]'", {}, {std::string(503, 'x')}, {"P"});
  ASSERT_TRUE(fits.text);
  // The 503 characters plus the two apostrophes around the placeholder make 505.
  EXPECT_EQ(fits.text->size(), 505u);

  // Nine values of 500 characters make a statement beyond 4095.
  std::string many;
  for (int i = 0; i < 9; ++i) many += "'[P]' ";
  // Each "'[P]' " becomes 503 characters, so nine of them make 4527, more than 4095. The labels
  // are passed empty here, and the problem text cites the limit.
  auto tooLong = PutValuesIn(many, {}, std::vector<std::string>(9, std::string(500, 'v')), {});
  EXPECT_FALSE(tooLong.text);
  EXPECT_NE(tooLong.problem.find("4095"), std::string::npos) << tooLong.problem;
}

}  // namespace
