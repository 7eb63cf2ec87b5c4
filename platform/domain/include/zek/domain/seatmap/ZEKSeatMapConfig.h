#pragma once
// The shell's seat-map configuration: the fifteen seat kinds it names by index beside the
// ordinary kind "N", with their captions, as the report and reserve windows list them.
#include <string>

namespace zek {

class TZEKSeatMapConfig {
public:
  static constexpr int kKindCount = 15;

  // Code and caption of the kind at index 0 .. 14; empty text outside.
  std::string GetKindCode(int index) const;
  std::string GetKindName(int index) const;
};

// The process-wide configuration.
const TZEKSeatMapConfig& SeatMapConfig();

}  // namespace zek
