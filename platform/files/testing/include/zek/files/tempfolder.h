/*
 * Creates a private folder, points the program's folder lookup at it through the environment, and
 * undoes both on destruction. The environment belongs to the whole process, so nested objects must
 * go in the reverse order of their creation.
 */
#pragma once
// A fresh program folder for one test: ZEK_HOME points at a temporary folder that is
// removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "zek/files/programfolder.h"

namespace zek::test {

class TempProgramFolder {
public:
  TempProgramFolder() {
    // mkdtemp fills in the six X's in place, so the string must be writable and afterwards holds
    // the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "zek-support-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    const char* old = std::getenv("ZEK_HOME");
    if (old) old_ = old;
    // Tells an unset variable from an empty one, so that either is restored as it was.
    hadOld_ = old != nullptr;
    ::setenv("ZEK_HOME", path_.c_str(), 1);
  }
  ~TempProgramFolder() {
    if (hadOld_) ::setenv("ZEK_HOME", old_.c_str(), 1);
    else ::unsetenv("ZEK_HOME");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempProgramFolder(const TempProgramFolder&) = delete;
  TempProgramFolder& operator=(const TempProgramFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::ofstream out(File(name), std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    return ReadFileWhole(File(name)).value_or("<missing>");
  }

private:
  std::string path_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace zek::test
