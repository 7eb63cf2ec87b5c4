/*
 * Keeps one admin token per port in a file inside a folder in /tmp that belongs to the account.
 * Both the folder and the file must be owned by the effective user and closed to group and others,
 * which is what ties the token to the account. Reading answers with an empty string when anything
 * is amiss, while writing throws.
 */
#include "zek/foundation/ZEKLocalAdmin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zek {

namespace {

constexpr size_t kMaxTokenSize = 256;

// A file of more than 256 bytes yields an empty text. The newline added on writing counts too, so
// the longest token that can be read back has 255 bytes.
std::string ReadSmallFile(int fd) {
  std::string text;
  char buffer[kMaxTokenSize + 1];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxTokenSize) return {};
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// Ours, and nobody else may read or change it.
bool Private(const struct stat& st) { return st.st_uid == geteuid() && (st.st_mode & 077) == 0; }

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

std::string ZEKLocalAdminDirectory() { return "/tmp/zek-appserver-" + std::to_string(geteuid()); }

std::string ZEKLocalAdminTokenPath(int port) {
  return ZEKLocalAdminDirectory() + "/admin-" + std::to_string(port) + ".token";
}

std::string ZEKReadLocalAdminToken(int port) {
  struct stat dir {};
  // lstat does not follow a symbolic link, so a link standing in for the folder fails the
  // directory test.
  if (::lstat(ZEKLocalAdminDirectory().c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || !Private(dir)) return {};
  const int fd = ::open(ZEKLocalAdminTokenPath(port).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  std::string token;
  // The checks are made on the open descriptor, so they concern the very file that is read even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Private(st)) token = ReadSmallFile(fd);
  ::close(fd);
  return token;
}

void ZEKWriteLocalAdminToken(int port, const std::string& token) {
  const std::string dir = ZEKLocalAdminDirectory();
  // A folder that already exists is accepted for now; its kind, owner and mode are examined next,
  // since mkdir did not set them.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot make " + dir);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) Fail("cannot examine " + dir);
  if (!S_ISDIR(st.st_mode) || !Private(st))
    throw std::runtime_error(dir + " is not a folder of this account closed to others");
  const std::string path = ZEKLocalAdminTokenPath(port);
  // The token is written beside its final place and renamed over it, so a reader finds the old
  // token or the whole new one. A leftover from an interrupted run is removed first because O_EXCL
  // would fail on it.
  const std::string temporary = path + ".new";
  ::unlink(temporary.c_str());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot write " + temporary);
  const std::string text = token + "\n";
  size_t done = 0;
  while (done < text.size()) {
    // A write may take just part of the text; the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(temporary.c_str());
      Fail("cannot write " + temporary);
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    Fail("cannot write " + path);
  }
}

void ZEKRemoveLocalAdminToken(int port, const std::string& token) {
  // Comparing first leaves the file alone when another token has since been written for the same
  // port.
  if (!token.empty() && ZEKReadLocalAdminToken(port) == token) ::unlink(ZEKLocalAdminTokenPath(port).c_str());
}

}  // namespace zek
