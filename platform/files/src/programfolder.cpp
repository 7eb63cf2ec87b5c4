/*
 * Locates the program folder and its files, and reads and writes files whole through POSIX calls.
 * ProgramPath joins the folder to the spelling that FindNameIgnoringCase finds on disk. A write
 * fills a temporary file beside the target and renames it into place. Read and write failures
 * become an EZEKFileError with the system's error text.
 */
#include "zek/files/programfolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace zek {
namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// Folds only A to Z, byte by byte, so other characters must match exactly whatever the locale.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Owns one descriptor and closes it on every way out, exceptions included. It cannot be copied, as
// two owners would close the same number twice.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { if (fd_ >= 0) ::close(fd_); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { int f = fd_; fd_ = -1; return f; }
private:
  int fd_;
};

}  // namespace

std::string ProgramFolder() {
  if (const char* home = std::getenv("ZEK_HOME"); home && *home) {
    // Trailing slashes come off, but a lone "/" stays.
    std::string folder(home);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw EZEKFileError("无法确定程序所在的文件夹：" + ec.message());
  return exe.parent_path().string();
}

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name) {
  struct stat st {};
  std::string exact = folder + "/" + std::string(name);
  // lstat does not follow links, so a symbolic link of the exact name matches even when its target
  // is gone.
  if (::lstat(exact.c_str(), &st) == 0) return std::string(name);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view entryName(entry->d_name);
    if (EqualsIgnoringAsciiCase(entryName, name)) {
      // Several spellings: take the smallest so the choice does not depend on readdir order.
      if (!found || entryName < *found) found = std::string(entryName);
    }
  }
  ::closedir(dir);
  return found;
}

std::string ProgramPath(std::string_view name) {
  std::string folder = ProgramFolder();
  std::optional<std::string> real = FindNameIgnoringCase(folder, name);
  // Without a match the name is used as asked, so the path can serve to create the file.
  return folder + "/" + (real ? *real : std::string(name));
}

std::optional<std::string> ReadFileWhole(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw EZEKFileError("无法读取文件 " + path + "：" + ErrnoText(errno));
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EZEKFileError("无法读取文件 " + path + "：" + ErrnoText(errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

// The order is what makes it atomic: write, flush, close, rename. Renaming before the flush could
// leave a partial file under the real name after a crash.
void WriteFileAtomic(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  std::filesystem::path target(path);
  std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  std::string base = target.filename().string();

  struct stat existing {};
  bool keepMode = ::stat(path.c_str(), &existing) == 0;

  std::string temp;
  int raw = -1;
  // O_EXCL refuses a name already taken; the counter then gives another, for up to 100 tries.
  // Other errors end the loop at once.
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = folder + "/." + base + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) throw EZEKFileError("无法写入文件 " + path + "：" + ErrnoText(errno));
  Fd fd(raw);
  // Takes the error number as an argument because unlink may change errno.
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    throw EZEKFileError("无法写入文件 " + path + "：" + ErrnoText(err));
  };
  // The umask has cut the mode given to open, so the old file's mode must be set explicitly.
  if (keepMode && ::fchmod(fd.get(), existing.st_mode & 07777) != 0) fail(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    // write may take fewer bytes than offered; the loop goes on from there.
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd.get()) != 0) fail(errno);
  // Closed by hand because close can report a late write error, which the destructor would drop.
  if (::close(fd.release()) != 0) fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) fail(errno);
  // Make the rename itself durable.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace zek
