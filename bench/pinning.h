#pragma once
// Latency figures with both ends of a conversation on one core, or on two: a wake-up across
// cores costs about twice one on the same core, so the two are reported apart.
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zek::bench {

enum TPlacement : int { kOneCore = 0, kTwoCores = 1 };
inline const char* PlacementLabel(int placement) { return placement == kOneCore ? "one core" : "two cores"; }

// Places the calling thread on the first core it may use and every other thread of `pid`
// (this process when 0, the calling thread left out) on the same core or on the second;
// threads those start later inherit their creator's core. Undone when it ends.
class TPinnedEnds {
public:
  TPinnedEnds(int placement, pid_t pid = 0) : pid_(pid) {
    sched_getaffinity(0, sizeof allowed_, &allowed_);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
      if (CPU_ISSET(c, &allowed_)) cores.push_back(c);
    ok_ = cores.size() == 2;
    if (!ok_) return;
    cpu_set_t here, there;
    CPU_ZERO(&here);
    CPU_SET(cores[0], &here);
    CPU_ZERO(&there);
    CPU_SET(placement == kOneCore ? cores[0] : cores[1], &there);
    sched_setaffinity(0, sizeof here, &here);
    ForOthers([&](pid_t tid) { sched_setaffinity(tid, sizeof there, &there); });
  }
  ~TPinnedEnds() {
    if (!ok_) return;
    sched_setaffinity(0, sizeof allowed_, &allowed_);
    ForOthers([&](pid_t tid) { sched_setaffinity(tid, sizeof allowed_, &allowed_); });
  }
  TPinnedEnds(const TPinnedEnds&) = delete;
  TPinnedEnds& operator=(const TPinnedEnds&) = delete;
  // False when this process may run on one core only (nothing was pinned).
  bool Pinned() const { return ok_; }

private:
  template <typename F> void ForOthers(F&& f) const {
    const pid_t self = gettid();
    const std::string dir = "/proc/" + (pid_ ? std::to_string(pid_) : std::string("self")) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(dir, error)) {
      const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
      if (tid != self) f(tid);
    }
  }

  pid_t pid_;
  cpu_set_t allowed_{};
  bool ok_ = false;
};

}  // namespace zek::bench
