/*
 * Checks the sixteen-line text form that saves and restores a TZEKContext, and the delimited list
 * held in one of those lines. Texts are built with JoinLines, loaded through SetAsString and
 * judged by the getters or by AsString. A field is known by its zero-based line position alone,
 * and the number of lines decides whether a text is accepted. Loading assigns fields as it goes,
 * so a failed load leaves the earlier ones changed. Several tests therefore load SixteenLines over
 * FullContext, whose values all differ, to show which fields were touched. The last tests exercise
 * FormatDelimitedText and ParseDelimitedText directly.
 */
#include "zek/foundation/ZEKContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zek {
namespace {

// The break that AsString writes. Loading also accepts a lone CR or a lone LF.
const std::string kCrLf = "\r\n";

// The break follows every line, the last included, which matches the layout of AsString. An empty
// vector gives an empty text, the zero-line case of LineCountDecidesSuccess.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& brk = kCrLf) {
  std::string out;
  for (const auto& l : lines) out += l + brk;
  return out;
}

// A context with every field set to a distinct value.
TZEKContext FullContext() {
  TZEKContext c;
  c.SetLoginNodeCode("N01");
  c.SetLoginGroupCode("G02");
  c.SetLoginUserCode("U03");
  c.SetLoginUserLevel("C");
  c.SetLoginOwnerCode("O04");
  c.SetOwnerGroup("OG05");
  // Each item after the first tries one quoting rule: a space, inner quotes, the separator itself,
  // an empty item, and a space between multi-byte characters.
  c.AssignSubOwnerList({"plain", "with space", "say \"hi\"", "a|b", "", "票务 中心"});
  c.SetInDelegateModel(true);
  c.SetWorkingNodeCode("W06");
  c.SetWorkingDomainCode("D07");
  c.SetTerminalCode("T08");
  c.SetTerminalIdentify("TI-09");
  c.SetLoginUserName("张三");
  c.SetLoginGroupName("售票组");
  c.SetLoginUserId(-42);
  // The largest 32-bit value; together with the negative id it shows that sign and full range
  // survive the text.
  c.SetLoginTerminal(2147483647);
  return c;
}

// Index 6 is the sub-owner list, 7 the delegate flag, 14 the user id and 15 the login terminal.
// Tests overwrite or cut lines by these positions, so the order must stay the field order of
// AsString.
std::vector<std::string> SixteenLines() {
  return {"n", "g", "u", "A", "o", "og", "x|y", "0", "w", "d",
          "t", "ti", "name", "group", "11", "22"};
}

TEST(ZEKContextTest, NewContextTextIsSixteenEmptyLinesButFlagAndNumbers) {
  TZEKContext c;
  // Index 6 is empty because a list without items formats to nothing, while the flag and the two
  // numbers are written as 0.
  const std::vector<std::string> expected = {"", "", "", "", "", "", "", "0",
                                             "", "", "", "", "", "", "0", "0"};
  EXPECT_EQ(c.AsString(), JoinLines(expected));
  EXPECT_FALSE(c.InDelegateModel());
  EXPECT_EQ(c.LoginUserId(), 0);
  EXPECT_EQ(c.LoginTerminal(), 0);
  // Both node codes are still empty and therefore equal, which counts as local.
  EXPECT_TRUE(c.InLocalModel());
}

TEST(ZEKContextTest, FullContextTextLayout) {
  const TZEKContext c = FullContext();
  // Items are joined by a bar. An inner quote is doubled inside quotes, so say "hi" becomes "say
  // ""hi""", and the empty item leaves two bars side by side. A true flag is written as -1.
  const std::vector<std::string> expected = {
      "N01", "G02", "U03", "C", "O04", "OG05",
      "plain|\"with space\"|\"say \"\"hi\"\"\"|\"a|b\"||\"票务 中心\"",
      "-1", "W06", "D07", "T08", "TI-09", "张三", "售票组", "-42", "2147483647"};
  EXPECT_EQ(c.AsString(), JoinLines(expected));
}

TEST(ZEKContextTest, TextOfAnotherContextRoundTripsExactly) {
  const TZEKContext source = FullContext();
  TZEKContext target;
  target.SetAsString(source.AsString());
  EXPECT_EQ(target.AsString(), source.AsString());
  EXPECT_EQ(target.LoginNodeCode(), "N01");
  EXPECT_EQ(target.LoginGroupCode(), "G02");
  EXPECT_EQ(target.LoginUserCode(), "U03");
  EXPECT_EQ(target.LoginUserLevel(), "C");
  EXPECT_EQ(target.LoginOwnerCode(), "O04");
  EXPECT_EQ(target.GetOwnerGroup(), "OG05");
  EXPECT_EQ(target.GetSubOwnerList(),
            (TSubOwnerList{"plain", "with space", "say \"hi\"", "a|b", "", "票务 中心"}));
  EXPECT_TRUE(target.InDelegateModel());
  EXPECT_EQ(target.WorkingNodeCode(), "W06");
  EXPECT_EQ(target.WorkingDomainCode(), "D07");
  EXPECT_EQ(target.TerminalCode(), "T08");
  EXPECT_EQ(target.TerminalIdentify(), "TI-09");
  EXPECT_EQ(target.LoginUserName(), "张三");
  EXPECT_EQ(target.LoginGroupName(), "售票组");
  EXPECT_EQ(target.LoginUserId(), -42);
  EXPECT_EQ(target.LoginTerminal(), 2147483647);
  // The login node N01 and the working node W06 differ.
  EXPECT_FALSE(target.InLocalModel());
}

TEST(ZEKContextTest, TenLineTextLeavesTerminalNamesAndNumbersUnchanged) {
  TZEKContext c = FullContext();
  // Ten lines end with the working domain at index 9, an accepted stopping point. The unquoted
  // space in "a b" separates items just as a bar does, hence two sub-owners below.
  c.SetAsString(JoinLines({"n", "g", "u", "N", "o", "og", "a b", "0", "w", "d"}));
  EXPECT_EQ(c.LoginNodeCode(), "n");
  EXPECT_EQ(c.LoginGroupCode(), "g");
  EXPECT_EQ(c.LoginUserCode(), "u");
  EXPECT_EQ(c.LoginUserLevel(), "N");
  EXPECT_EQ(c.LoginOwnerCode(), "o");
  EXPECT_EQ(c.GetOwnerGroup(), "og");
  EXPECT_EQ(c.GetSubOwnerList(), (TSubOwnerList{"a", "b"}));
  EXPECT_FALSE(c.InDelegateModel());
  EXPECT_EQ(c.WorkingNodeCode(), "w");
  EXPECT_EQ(c.WorkingDomainCode(), "d");
  // From here on the expected values are those FullContext set, because the text had no lines for
  // them.
  EXPECT_EQ(c.TerminalCode(), "T08");
  EXPECT_EQ(c.TerminalIdentify(), "TI-09");
  EXPECT_EQ(c.LoginUserName(), "张三");
  EXPECT_EQ(c.LoginGroupName(), "售票组");
  EXPECT_EQ(c.LoginUserId(), -42);
  EXPECT_EQ(c.LoginTerminal(), 2147483647);
}

TEST(ZEKContextTest, FourteenLineTextSetsNamesButNotNumbers) {
  TZEKContext c = FullContext();
  std::vector<std::string> lines = SixteenLines();
  // Cuts the text after index 13, the group name, so the lines for both numbers are absent.
  lines.resize(14);
  c.SetAsString(JoinLines(lines));
  EXPECT_EQ(c.TerminalCode(), "t");
  EXPECT_EQ(c.LoginGroupName(), "group");
  EXPECT_EQ(c.LoginUserId(), -42);
  EXPECT_EQ(c.LoginTerminal(), 2147483647);
}

TEST(ZEKContextTest, LineCountDecidesSuccess) {
  struct Case {
    std::size_t lines;
    bool ok;
  };
  // The lines after the tenth come in groups: an eleventh line requires all up to the fourteenth,
  // and a fifteenth requires the sixteenth. Hence 10, 14 and 16 pass while 11 to 13 and 15 fail. A
  // seventeenth line is tolerated.
  const Case cases[] = {{0, false},  {1, false},  {6, false},  {7, false},  {9, false},
                        {10, true},  {11, false}, {12, false}, {13, false}, {14, true},
                        {15, false}, {16, true},  {17, true}};
  for (const Case& k : cases) {
    std::vector<std::string> lines = SixteenLines();
    // Makes seventeen lines, the largest count tried, so that resize cuts and does not pad with
    // empty strings.
    lines.push_back("extra");
    lines.resize(k.lines);
    TZEKContext c;
    if (k.ok) {
      EXPECT_NO_THROW(c.SetAsString(JoinLines(lines))) << k.lines << " lines";
    } else {
      EXPECT_THROW(c.SetAsString(JoinLines(lines)), EZEKContextError) << k.lines << " lines";
    }
  }
}

TEST(ZEKContextTest, FifteenLineTextFailsWithExactMessageAfterAssigningEarlierLines) {
  std::vector<std::string> lines = SixteenLines();
  lines.resize(15);
  const std::string text = JoinLines(lines);
  TZEKContext c;
  try {
    c.SetAsString(text);
    FAIL() << "no error";
  } catch (const EZEKContextError& e) {
    // The message carries the complete input between braces, its CRLF breaks included, after a
    // lone CR.
    EXPECT_EQ(std::string(e.what()), "错误的操作上下文!\r{" + text + "}");
  }
  // Line 14 was read before line 15 turned out to be missing.
  EXPECT_EQ(c.LoginGroupName(), "group");
  EXPECT_EQ(c.LoginUserId(), 11);
  // Still the starting value of a new context, as the line for it was missing.
  EXPECT_EQ(c.LoginTerminal(), 0);
}

TEST(ZEKContextTest, EmptyDelegateLineFailsAfterLinesZeroToSix) {
  TZEKContext c = FullContext();
  std::vector<std::string> lines = SixteenLines();
  // An empty flag line is neither a number nor a boolean word, so loading stops here although the
  // line count is right.
  lines[7] = "";
  const std::string text = JoinLines(lines);
  try {
    c.SetAsString(text);
    FAIL() << "no error";
  } catch (const EZEKContextError& e) {
    EXPECT_EQ(std::string(e.what()), "错误的操作上下文!\r{" + text + "}");
  }
  EXPECT_EQ(c.LoginNodeCode(), "n");
  EXPECT_EQ(c.LoginGroupCode(), "g");
  EXPECT_EQ(c.LoginUserCode(), "u");
  EXPECT_EQ(c.LoginUserLevel(), "A");
  EXPECT_EQ(c.LoginOwnerCode(), "o");
  EXPECT_EQ(c.GetOwnerGroup(), "og");
  EXPECT_EQ(c.GetSubOwnerList(), (TSubOwnerList{"x", "y"}));
  // Line 7 onwards kept the old values.
  EXPECT_TRUE(c.InDelegateModel());
  EXPECT_EQ(c.WorkingNodeCode(), "W06");
  EXPECT_EQ(c.TerminalCode(), "T08");
}

TEST(ZEKContextTest, DelegateLineAcceptsNumbersAndBooleanWords) {
  struct Case {
    const char* line;
    bool ok;
    bool value;
  };
  // A number is true when it is not zero, without rounding first: 0.5 is true, 0E5 is false. The
  // words True and False match in any letter case. Spaces are accepted around a number but not
  // before a word, and hexadecimal is refused.
  const Case cases[] = {
      {"0", true, false},      {"-1", true, true},      {"1", true, true},
      {"2", true, true},       {" 0 ", true, false},    {"0.0", true, false},
      {"0.5", true, true},     {"-0", true, false},     {"+3", true, true},
      {"1e3", true, true},     {"0E5", true, false},    {".5", true, true},
      {"True", true, true},    {"TRUE", true, true},    {"true", true, true},
      {"False", true, false},  {"fAlSe", true, false},  {"", false, false},
      {" ", false, false},     {"yes", false, false},   {"T", false, false},
      {" True", false, false}, {"1 2", false, false},   {"0x1", false, false},
      {".", false, false},     {"1e", false, false},    {"1,5", false, false},
  };
  for (const Case& k : cases) {
    std::vector<std::string> lines = SixteenLines();
    lines[7] = k.line;
    TZEKContext c;
    // Starts from the opposite value, so an accepted line must really set the flag to pass.
    c.SetInDelegateModel(!k.value);
    if (k.ok) {
      EXPECT_NO_THROW(c.SetAsString(JoinLines(lines))) << '"' << k.line << '"';
      EXPECT_EQ(c.InDelegateModel(), k.value) << '"' << k.line << '"';
    } else {
      EXPECT_THROW(c.SetAsString(JoinLines(lines)), EZEKContextError) << '"' << k.line << '"';
    }
  }
}

TEST(ZEKContextTest, NumberLinesAreThirtyTwoBitIntegers) {
  struct Case {
    const char* line;
    bool ok;
    std::int32_t value;
  };
  // Leading spaces, a sign and a $ or 0x prefix are accepted; a trailing space is not. Decimal
  // input must fit the signed range, so 2147483648 fails, whereas hexadecimal may fill all 32
  // bits: $FFFFFFFF reads as -1 and $100000000 needs one bit too many.
  const Case cases[] = {
      {"0", true, 0},
      {"123", true, 123},
      {"  -5", true, -5},
      {"+7", true, 7},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"0x1A", true, 26},
      {"$FFFFFFFF", true, -1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"abc", false, 0},
      {"1e3", false, 0},
  };
  for (const Case& k : cases) {
    // Both number lines, the user id and the login terminal, must follow the same rules.
    for (std::size_t index : {14u, 15u}) {
      std::vector<std::string> lines = SixteenLines();
      lines[index] = k.line;
      TZEKContext c;
      if (k.ok) {
        EXPECT_NO_THROW(c.SetAsString(JoinLines(lines))) << '"' << k.line << '"';
        EXPECT_EQ(index == 14 ? c.LoginUserId() : c.LoginTerminal(), k.value)
            << '"' << k.line << '"';
      } else {
        EXPECT_THROW(c.SetAsString(JoinLines(lines)), EZEKContextError)
            << '"' << k.line << '"';
      }
    }
  }
}

TEST(ZEKContextTest, LinesSplitAtCrLfLoneCrAndLoneLf) {
  const std::vector<std::string> lines = SixteenLines();
  TZEKContext expected;
  expected.SetAsString(JoinLines(lines));
  for (const std::string& brk : {std::string("\n"), std::string("\r")}) {
    TZEKContext c;
    c.SetAsString(JoinLines(lines, brk));
    EXPECT_EQ(c.AsString(), expected.AsString());
  }
  // Mixed breaks, no final break.
  std::string mixed;
  const char* breaks[] = {"\r\n", "\n", "\r"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    mixed += lines[i];
    if (i + 1 < lines.size()) mixed += breaks[i % 3];
  }
  TZEKContext c;
  c.SetAsString(mixed);
  EXPECT_EQ(c.AsString(), expected.AsString());
  // "\n\r" is two breaks, so it makes an empty line.
  TZEKContext shifted;
  // Splits into a, an empty line and b, then seven more, which makes exactly the ten lines needed
  // to load.
  shifted.SetAsString("a\n\rb\r\n" + JoinLines({"c", "d", "e", "f", "0", "w", "d"}));
  EXPECT_EQ(shifted.LoginGroupCode(), "");
  EXPECT_EQ(shifted.LoginUserCode(), "b");
}

TEST(ZEKContextTest, FinalBreakAddsNoLine) {
  // Ten lines followed by a break are ten lines, not eleven (which would fail).
  std::vector<std::string> lines = SixteenLines();
  lines.resize(10);
  TZEKContext c;
  EXPECT_NO_THROW(c.SetAsString(JoinLines(lines)));
  // Ten lines followed by an empty line are eleven.
  EXPECT_THROW(c.SetAsString(JoinLines(lines) + kCrLf), EZEKContextError);
}

TEST(ZEKContextTest, InLocalModelComparesNodeCodesExactly) {
  TZEKContext c;
  c.SetLoginNodeCode("Node1");
  c.SetWorkingNodeCode("Node1");
  EXPECT_TRUE(c.InLocalModel());
  c.SetWorkingNodeCode("NODE1");
  EXPECT_FALSE(c.InLocalModel());
  c.SetWorkingNodeCode("Node1 ");
  EXPECT_FALSE(c.InLocalModel());
}

TEST(ZEKContextTest, WritingTextWhileLoadingDoesNothing) {
  TZEKContext c = FullContext();
  const std::string before = c.AsString();
  c.SetLoading(true);
  EXPECT_TRUE(c.Loading());
  // One line would normally be refused; while loading is set, the text is ignored without being
  // judged.
  EXPECT_NO_THROW(c.SetAsString("garbage"));
  EXPECT_NO_THROW(c.SetAsString(JoinLines(SixteenLines())));
  EXPECT_EQ(c.AsString(), before);
  c.SetLoading(false);
  EXPECT_THROW(c.SetAsString("garbage"), EZEKContextError);
  c.SetAsString(JoinLines(SixteenLines()));
  EXPECT_EQ(c.LoginNodeCode(), "n");
}

TEST(ZEKContextTest, OwnerGroupInterfaceGivesTheContextsOwnList) {
  TZEKContext c;
  IOwnerGroupContext& owner = c;
  owner.SetOwnerGroup("OG");
  EXPECT_EQ(owner.GetOwnerGroup(), "OG");
  TSubOwnerList& list = owner.GetSubOwnerList();
  EXPECT_TRUE(list.empty());
  // The list is handed out by reference, so items pushed through it reach the context and its text
  // directly.
  EXPECT_EQ(&list, &owner.GetSubOwnerList());
  list.push_back("A");
  list.push_back("B C");
  list.push_back("D");
  const std::string text = c.AsString();
  // Only the item with a space is quoted.
  EXPECT_NE(text.find("\r\nOG\r\nA|\"B C\"|D\r\n0\r\n"), std::string::npos) << text;

  TSubOwnerList given = {"x", "y"};
  owner.AssignSubOwnerList(given);
  // The context holds its own copy, so this later change must not show up in it.
  given.push_back("z");
  EXPECT_EQ(&list, &owner.GetSubOwnerList());
  EXPECT_EQ(list, (TSubOwnerList{"x", "y"}));
  // Source and destination are the same list here; clearing the destination before copying would
  // lose the items.
  owner.AssignSubOwnerList(list);
  EXPECT_EQ(list, (TSubOwnerList{"x", "y"}));
}

TEST(ZEKContextTest, ReadingTextReplacesSubOwnerList) {
  TZEKContext c;
  c.AssignSubOwnerList({"old1", "old2"});
  std::vector<std::string> lines = SixteenLines();
  // An empty line means no items, while a pair of quotes means one empty item. Both replace the
  // earlier list instead of adding to it.
  lines[6] = "";
  c.SetAsString(JoinLines(lines));
  EXPECT_TRUE(c.GetSubOwnerList().empty());
  lines[6] = "\"\"";
  c.SetAsString(JoinLines(lines));
  EXPECT_EQ(c.GetSubOwnerList(), (TSubOwnerList{""}));
  EXPECT_NE(c.AsString().find("\r\n\"\"\r\n"), std::string::npos);
}

TEST(DelimitedTextTest, Format) {
  struct Case {
    std::vector<std::string> items;
    std::string text;
  };
  // A space, tab, quote or bar causes quoting; an apostrophe does not. A single empty item is
  // written as a pair of quotes, since empty text already means no items, while two empty items
  // need just the bar between them.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, "|"},
      {{"A", "B C", "D"}, "A|\"B C\"|D"},
      {{"a\"b"}, "\"a\"\"b\""},
      {{"a|b"}, "\"a|b\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"", "x"}, "|x"},
      {{"x", ""}, "x|"},
      {{"中文", "中 文"}, "中文|\"中 文\""},
      {{"it's"}, "it's"},
  };
  for (const Case& k : cases) EXPECT_EQ(FormatDelimitedText(k.items), k.text);
}

TEST(DelimitedTextTest, Parse) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  };
  // Whitespace separates items outside quotes. A final bar adds an empty item, but not when a
  // space follows it. A quote counts only at the start of an item, a closing quote ends the item
  // even without a separator, and an unclosed one runs to the end. A zero byte ends the text,
  // hence the explicit length of 6.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"\"\"", {""}},
      {"a|b", {"a", "b"}},
      {"a b", {"a", "b"}},
      {"  a  |  b  ", {"a", "b"}},
      {"a\tb", {"a", "b"}},
      {"|", {"", ""}},
      {"||", {"", "", ""}},
      {"a|", {"a", ""}},
      {"a| ", {"a"}},
      {"|a", {"", "a"}},
      {"\"a b\"|c d", {"a b", "c", "d"}},
      {"\"a\"\"b\"|c", {"a\"b", "c"}},
      {"\"a|b\"", {"a|b"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"\"open end", {"open end"}},
      {"\"open \"\"end", {"open \"end"}},
      {"x\"y", {"x\"y"}},
      {std::string("a|b\0|c", 6), {"a", "b"}},
      {"中文|\"中 文\"", {"中文", "中 文"}},
  };
  for (const Case& k : cases) EXPECT_EQ(ParseDelimitedText(k.text), k.items) << k.text;
}

TEST(DelimitedTextTest, FormatThenParseGivesTheItemsBack) {
  // Covers lists that are easily confused, such as no items against one empty item, and items
  // whose outer spaces survive only through quoting.
  const std::vector<std::vector<std::string>> lists = {
      {},
      {""},
      {"", ""},
      {"", "", ""},
      {"a"},
      {" leading", "trailing ", " ", "\"", "\"\"", "|", "||"},
      {"x", "", "y", ""},
      {"say \"hi\" | bye"},
  };
  for (const auto& items : lists) {
    EXPECT_EQ(ParseDelimitedText(FormatDelimitedText(items)), items)
        << FormatDelimitedText(items);
  }
}

}  // namespace
}  // namespace zek
