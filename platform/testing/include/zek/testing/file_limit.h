#pragma once
// For tests: this process may grow its files no further than `bytes` past the size of the
// database file or its log, whichever is larger now, or past the log's alone (a full disk,
// for this process alone, the in-process server included), until lifted.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace zek::testing {

enum class TZEKFileSizeBase { LargestFile, LogOnly };

class TZEKFileSizeLimit {
public:
  TZEKFileSizeLimit(const std::string& path, std::uintmax_t bytes,
                    TZEKFileSizeBase base = TZEKFileSizeBase::LargestFile) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &limit_);
    unlimited_ = limit_.rlim_cur;
    std::uintmax_t largest = 0;
    if (base == TZEKFileSizeBase::LogOnly) {
      largest = std::filesystem::file_size(path + "-wal");
    } else {
      largest = std::filesystem::file_size(path);
      std::error_code none;
      const std::uintmax_t log = std::filesystem::file_size(path + "-wal", none);
      if (!none && log > largest) largest = log;
    }
    limit_.rlim_cur = largest + bytes;
    setrlimit(RLIMIT_FSIZE, &limit_);
  }
  ~TZEKFileSizeLimit() { Lift(); }
  TZEKFileSizeLimit(const TZEKFileSizeLimit&) = delete;
  TZEKFileSizeLimit& operator=(const TZEKFileSizeLimit&) = delete;
  void Lift() {
    limit_.rlim_cur = unlimited_;
    setrlimit(RLIMIT_FSIZE, &limit_);
  }

private:
  rlimit limit_{};
  rlim_t unlimited_ = 0;
};

}  // namespace zek::testing
