#pragma once
// Temporary folders for tests: a folder of its own that is removed afterwards, and the
// program folder of one test, which ZEK_HOME names until the scope ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "zek/files/programfolder.h"

namespace zek::testing {

// Files below a folder, by name.
class TZEKFolderFiles {
public:
  const std::string& path() const { return path_; }
  std::filesystem::path Dir() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // Writes bytes to a file below the folder, creating the folders on the way.
  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // The file's bytes, "<missing>" when there is none.
  std::string Read(const std::string& name) const { return ReadFileWhole(File(name)).value_or("<missing>"); }

protected:
  std::string path_;
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TZEKTempFolder : public TZEKFolderFiles {
public:
  explicit TZEKTempFolder(const std::string& prefix = "zek-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TZEKTempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TZEKTempFolder(const TZEKTempFolder&) = delete;
  TZEKTempFolder& operator=(const TZEKTempFolder&) = delete;
};

// The program folder of one test: ZEK_HOME names a fresh temporary folder (or a sub-folder
// of that name inside it, for names with blanks or shell characters) and gets its old
// value back at the end.
class TZEKTempProgramFolder : public TZEKFolderFiles {
public:
  explicit TZEKTempProgramFolder(const std::string& subfolder = {}) : root_("zek-home") {
    path_ = subfolder.empty() ? root_.path() : root_.File(subfolder);
    std::filesystem::create_directories(path_);
    if (const char* old = std::getenv("ZEK_HOME")) old_ = old;
    ::setenv("ZEK_HOME", path_.c_str(), 1);
  }
  ~TZEKTempProgramFolder() {
    if (old_) ::setenv("ZEK_HOME", old_->c_str(), 1);
    else ::unsetenv("ZEK_HOME");
  }
  TZEKTempProgramFolder(const TZEKTempProgramFolder&) = delete;
  TZEKTempProgramFolder& operator=(const TZEKTempProgramFolder&) = delete;

  // The temporary folder the program folder sits in (itself without a sub-folder).
  const TZEKTempFolder& Root() const { return root_; }

private:
  TZEKTempFolder root_;
  std::optional<std::string> old_;
};

}  // namespace zek::testing
