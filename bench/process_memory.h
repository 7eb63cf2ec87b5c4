#pragma once
// Resident and heap bytes of this process, and its resident high-water mark, for the
// memory figures.
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace zek::bench {

struct TProcessMemory {
  std::int64_t rss = 0, heap = 0;
  static TProcessMemory Now() {
    TProcessMemory m;
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(f);
    }
    m.rss = static_cast<std::int64_t>(resident) * sysconf(_SC_PAGESIZE);
    const struct mallinfo2 mi = mallinfo2();
    m.heap = static_cast<std::int64_t>(mi.uordblks + mi.hblkhd);
    return m;
  }
  static std::int64_t PeakRss() {
    std::int64_t kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
      std::fclose(f);
    }
    return kb * 1024;
  }
  // Starts a new high-water mark at the present resident size.
  static void ResetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
  }
};

}  // namespace zek::bench
