/*
 * Exercises TZEKIniFile through real files in a temporary program folder, checking what is read
 * and the exact bytes left after a write. The write tests compare the whole file with the expected
 * text, so an unwanted change to another line shows up too. Since the file is loaded anew on each
 * call, one object can be used across several changes.
 */
#include "zek/files/inifile.h"

#include <gtest/gtest.h>

#include "zek/testing/tempfolder.h"
#include "zek/foundation/cp936.h"
#include "zek/files/programfolder.h"

namespace zek {
namespace {

// Gathers the awkward cases: blanks around a key and its value, quoted blanks, a line without an
// equals sign and a semicolon inside a value.
const std::string kConfigure =
    "; workstation settings\r\n"
    "[Sections]\r\n"
    "ShowMAPKPIC = Y \r\n"
    "\r\n"
    "[FreeSale]\r\n"
    "ProductQueryInterval=5\r\n"
    "Note=\"  quoted  \"\r\n"
    "\r\n"
    "[Foreign]\r\n"
    "  weird line without equals\r\n"
    "Key=Value ; not a comment\r\n";

// Every test gets a fixture object of its own and with it a new folder. Ini only builds a path, so
// the file may be written before or after.
class IniFileTest : public ::testing::Test {
protected:
  zek::testing::TZEKTempProgramFolder folder;
  TZEKIniFile Ini(const std::string& name = "CONFIGURE.CONF") { return TZEKIniFile(folder.File(name)); }
};

// Nothing here may create the file: reads fall back to defaults, and both removals find nothing to
// change and skip the save.
TEST_F(IniFileTest, MissingFileGivesDefaults) {
  TZEKIniFile ini = Ini();
  EXPECT_EQ(ini.ReadString("Sections", "ShowMAPKPIC", "N"), "N");
  EXPECT_EQ(ini.ReadInteger("FreeSale", "ProductQueryInterval", 7), 7);
  EXPECT_TRUE(ini.ReadBool("X", "Y", true));
  EXPECT_FALSE(ini.SectionExists("Sections"));
  EXPECT_TRUE(ini.ReadSection("Sections").empty());
  ini.EraseSection("Sections");
  ini.DeleteKey("Sections", "ShowMAPKPIC");
  EXPECT_FALSE(std::filesystem::exists(folder.File("CONFIGURE.CONF")));
}

TEST_F(IniFileTest, ReadsWithProfileSemantics) {
  folder.Write("CONFIGURE.CONF", kConfigure);
  TZEKIniFile ini = Ini();
  // Sections and keys ignore ASCII case; values are trimmed and lose one pair of quotes.
  EXPECT_EQ(ini.ReadString("sections", "showmapkpic", "N"), "Y");
  EXPECT_EQ(ini.ReadString("SECTIONS", "SHOWMAPKPIC", "N"), "Y");
  // The quotes come off after trimming, so the blanks inside them survive.
  EXPECT_EQ(ini.ReadString("FreeSale", "Note", ""), "  quoted  ");
  EXPECT_EQ(ini.ReadString("Foreign", "Key", ""), "Value ; not a comment");
  // A line without an equals sign is no key, so even its own text does not find it.
  EXPECT_EQ(ini.ReadString("Foreign", "weird line without equals", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("freesale", "productqueryinterval", 0), 5);
  EXPECT_EQ(ini.ReadString("Sections", "Missing", "dflt"), "dflt");
  EXPECT_TRUE(ini.SectionExists("foreign"));
  EXPECT_FALSE(ini.SectionExists("Foreig"));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Sections", "FreeSale", "Foreign"}));
  EXPECT_EQ(ini.ReadSection("FREESALE"), (std::vector<std::string>{"ProductQueryInterval", "Note"}));
  auto values = ini.ReadSectionValues("Sections");
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"ShowMAPKPIC", "Y"}));
}

// The default of -99 marks the refused texts: one above the int range, trailing letters, empty, a
// word, a fraction. The lowest int is written as a difference because 2147483648 by itself does
// not fit an int.
TEST_F(IniFileTest, IntegersAndBooleansAsThePlatformReadsThem) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"42", 42},          {"-17", -17},       {"+3", 3},         {"$1F", 31},
               {"0x10", 16},        {"$FFFFFFFF", -1},  {"2147483647", 2147483647},
               {"-2147483648", -2147483647 - 1},        {"2147483648", -99}, {"12abc", -99},
               {"", -99},           {"true", -99},      {"1.5", -99}};
  for (const Case& c : cases) {
    folder.Write("a.ini", std::string("[S]\nK=") + c.text + "\n");
    EXPECT_EQ(Ini("a.ini").ReadInteger("S", "K", -99), c.expected) << c.text;
  }
  folder.Write("a.ini", "[S]\nOne=1\nZero=0\nTwo=2\nWord=true\n");
  TZEKIniFile ini = Ini("a.ini");
  EXPECT_TRUE(ini.ReadBool("S", "One", false));
  EXPECT_FALSE(ini.ReadBool("S", "Zero", true));
  EXPECT_TRUE(ini.ReadBool("S", "Two", false));
  // A word is not a number: the default, as the platform's class gives it.
  EXPECT_FALSE(ini.ReadBool("S", "Word", false));
  EXPECT_TRUE(ini.ReadBool("S", "Word", true));
}

// The expected text is edited in step with the file, so each comparison covers the earlier writes
// as well.
TEST_F(IniFileTest, WriteKeepsEveryOtherLineByteIdentical) {
  folder.Write("CONFIGURE.CONF", kConfigure);
  TZEKIniFile ini = Ini();
  ini.WriteString("freesale", "PRODUCTQUERYINTERVAL", "30");
  std::string expected = kConfigure;
  // 22 is the length of the old text: 20 letters, the equals sign and one digit. The key keeps the
  // file's spelling although the call used capitals.
  expected.replace(expected.find("ProductQueryInterval=5"), 22, "ProductQueryInterval=30");
  EXPECT_EQ(folder.Read("CONFIGURE.CONF"), expected);

  // A new key goes to the end of its section, before the blank line.
  ini.WriteInteger("Sections", "Extra", -4);
  // 18 steps over the whole line: 16 characters, one of them the trailing blank, and the CRLF.
  expected.insert(expected.find("ShowMAPKPIC = Y \r\n") + 18, "Extra=-4\r\n");
  EXPECT_EQ(folder.Read("CONFIGURE.CONF"), expected);

  // A new section is appended after a blank line, with the file's line ends.
  ini.WriteBool("OrderShippingList", "Flag", true);
  expected += "\r\n[OrderShippingList]\r\nFlag=1\r\n";
  EXPECT_EQ(folder.Read("CONFIGURE.CONF"), expected);
  EXPECT_EQ(ini.ReadInteger("Sections", "Extra", 0), -4);
  EXPECT_TRUE(ini.ReadBool("OrderShippingList", "Flag", false));
}

// The last line gets a line end once another follows it, and added lines take LF from the file's
// first line.
TEST_F(IniFileTest, LfFilesAndFilesWithoutFinalLineEnd) {
  folder.Write("a.ini", "[A]\nx=1\n[B]\ny=2");
  TZEKIniFile ini = Ini("a.ini");
  ini.WriteString("B", "z", "3");
  EXPECT_EQ(folder.Read("a.ini"), "[A]\nx=1\n[B]\ny=2\nz=3\n");
  // An empty value leaves the key in place with nothing after the equals sign; it does not delete
  // the line.
  ini.WriteString("A", "x", "");
  EXPECT_EQ(folder.Read("a.ini"), "[A]\nx=\n[B]\ny=2\nz=3\n");
  ini.WriteString("C", "k", "v");
  EXPECT_EQ(folder.Read("a.ini"), "[A]\nx=\n[B]\ny=2\nz=3\n\n[C]\nk=v\n");
}

// With no file to copy from, the encoding and line end are the defaults, and no blank line goes
// before the first section.
TEST_F(IniFileTest, NewFileIsUtf8WithCrlf) {
  TZEKIniFile ini = Ini("new.ini");
  ini.WriteString("Picture", "Name", "分区图.jpg");
  EXPECT_EQ(folder.Read("new.ini"), "[Picture]\r\nName=分区图.jpg\r\n");
  EXPECT_EQ(ini.ReadString("Picture", "Name", ""), "分区图.jpg");
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
  // Two sections differ only in case and the first holds one key twice, so both kinds of duplicate
  // are covered.
  folder.Write("a.ini", "[A]\r\nx=1\r\nX=2\r\ny=3\r\n\r\n[B]\r\nk=v\r\n[a]\r\nz=9\r\n");
  TZEKIniFile ini = Ini("a.ini");
  // The first section of a name and its first key win.
  EXPECT_EQ(ini.ReadString("a", "x", ""), "1");
  // z stands only in the second of the two sections, which lookups do not reach.
  EXPECT_EQ(ini.ReadString("A", "z", "none"), "none");
  ini.DeleteKey("A", "x");
  EXPECT_EQ(folder.Read("a.ini"), "[A]\r\ny=3\r\n\r\n[B]\r\nk=v\r\n[a]\r\nz=9\r\n");
  // Takes [A] and [a] together, and with the first the blank line before [B], which counts as part
  // of that section.
  ini.EraseSection("a");
  EXPECT_EQ(folder.Read("a.ini"), "[B]\r\nk=v\r\n");
  EXPECT_FALSE(ini.SectionExists("A"));
}

TEST_F(IniFileTest, Cp936FilesStayCp936) {
  // Written by the Windows workstation: code page 936 bytes, not UTF-8.
  std::string original = Utf8ToCp936("; 配置\r\n[Picture]\r\nName=分区图.jpg\r\n[其他]\r\n说明=保留\r\n");
  folder.Write("PIC.CFG", original);
  TZEKIniFile ini = Ini("PIC.CFG");
  EXPECT_EQ(ini.ReadString("Picture", "Name", ""), "分区图.jpg");
  EXPECT_EQ(ini.ReadString("其他", "说明", ""), "保留");
  ini.WriteString("Picture", "Name", "新图.bmp");
  // Comparing encoded bytes shows that the other lines were not turned into UTF-8 along the way.
  EXPECT_EQ(folder.Read("PIC.CFG"), Utf8ToCp936("; 配置\r\n[Picture]\r\nName=新图.bmp\r\n[其他]\r\n说明=保留\r\n"));
  // A character code page 936 cannot hold is refused, the file untouched.
  EXPECT_THROW(ini.WriteString("Picture", "Name", "😀"), EZEKIniError);
  EXPECT_EQ(ini.ReadString("Picture", "Name", ""), "新图.bmp");
}

// The mark must come off before parsing, or [S] would not be seen as a header, and be in front
// again after the write.
TEST_F(IniFileTest, Utf8FileWithByteOrderMarkKeepsIt) {
  folder.Write("a.ini", "\xEF\xBB\xBF[S]\nK=值\n");
  TZEKIniFile ini = Ini("a.ini");
  EXPECT_EQ(ini.ReadString("S", "K", ""), "值");
  ini.WriteString("S", "K", "新");
  EXPECT_EQ(folder.Read("a.ini"), "\xEF\xBB\xBF[S]\nK=新\n");
}

// Each call is refused before the file is loaded, so one comparison at the end shows that none of
// them changed it.
TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldBreakTheFile) {
  folder.Write("a.ini", "[S]\nK=1\n");
  TZEKIniFile ini = Ini("a.ini");
  // A line break in a value would let it plant a key of its own.
  EXPECT_THROW(ini.WriteString("S", "K", "x\r\n[Sections]\r\nShowMAPKPIC=Y"), EZEKIniError);
  EXPECT_THROW(ini.WriteString("S", "K=", "1"), EZEKIniError);
  EXPECT_THROW(ini.WriteString("S", "", "1"), EZEKIniError);
  EXPECT_THROW(ini.WriteString("S]", "K", "1"), EZEKIniError);
  EXPECT_THROW(ini.WriteString("S", ";K", "1"), EZEKIniError);
  EXPECT_EQ(folder.Read("a.ini"), "[S]\nK=1\n");
}

TEST_F(IniFileTest, WritingKeepsFilePermissionsAndLeavesNoTemporaryFiles) {
  folder.Write("a.ini", "[S]\nK=1\n");
  // Under the common umask of 022 a new file would get 0644, so 0640 shows whether the old mode
  // was carried over.
  std::filesystem::permissions(folder.File("a.ini"), std::filesystem::perms(0640));
  Ini("a.ini").WriteString("S", "K", "2");
  EXPECT_EQ(std::filesystem::status(folder.File("a.ini")).permissions(), std::filesystem::perms(0640));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++entries;
  // A temporary file left behind would count as a second entry.
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace zek
