/*
 * Checks where the program looks for its files and how it reads and writes them whole: the folder
 * from ZEK_HOME or else the executable's own, names matched despite different case, and byte-exact
 * round trips.
 */
#include "zek/files/programfolder.h"

#include <gtest/gtest.h>

#include "zek/testing/tempfolder.h"

namespace zek {
namespace {

TEST(ProgramFolderTest, ZekHomeOrTheExecutablesFolder) {
  {
    zek::testing::TZEKTempProgramFolder folder;
    EXPECT_EQ(ProgramFolder(), folder.path());
    EXPECT_EQ(ProgramPath("CONFIGURE.CONF"), folder.path() + "/CONFIGURE.CONF");
    // Files copied from the Windows workstation may differ in case.
    folder.Write("configure.conf", "x");
    EXPECT_EQ(ProgramPath("CONFIGURE.CONF"), folder.path() + "/configure.conf");
    // With both spellings present the exact one wins; the other case is only a fallback.
    folder.Write("CONFIGURE.CONF", "y");
    EXPECT_EQ(ProgramPath("CONFIGURE.CONF"), folder.path() + "/CONFIGURE.CONF");
  }
  const char* saved = std::getenv("ZEK_HOME");
  // Copied because unsetenv may invalidate the pointer that getenv returned.
  std::string keep = saved ? saved : "";
  ::unsetenv("ZEK_HOME");
  EXPECT_EQ(ProgramFolder(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
  if (saved) ::setenv("ZEK_HOME", keep.c_str(), 1);
}

TEST(ProgramFolderTest, AtomicWriteAndRead) {
  zek::testing::TZEKTempProgramFolder folder;
  std::string path = folder.File("data.bin");
  EXPECT_FALSE(ReadFileWhole(path).has_value());
  // The explicit length keeps the bytes after the embedded NUL; without it the string would be
  // just "a".
  std::string bytes("a\0b\r\n", 5);
  WriteFileAtomic(path, bytes);
  EXPECT_EQ(ReadFileWhole(path), bytes);
  // An empty file reads as an empty string, distinct from the nullopt of a missing one.
  WriteFileAtomic(path, "");
  EXPECT_EQ(ReadFileWhole(path), "");
  EXPECT_THROW(WriteFileAtomic(folder.File("no/such/folder/x"), "x"), EZEKFileError);
  EXPECT_THROW(ReadFileWhole(folder.path()), EZEKFileError);
}

}  // namespace
}  // namespace zek
