#include "zek/domain/seatmap/ZEKSeatMapConfig.h"

namespace zek {
namespace {

struct TKind {
  const char* Code;
  const char* Name;
};

// The kinds the seat rows carry, then the spare codes a venue may give its own meaning.
constexpr TKind kKinds[TZEKSeatMapConfig::kKindCount] = {
    {"W", "普通票(二)"}, {"Z", "场馆预留"}, {"C", "场馆保留"}, {"E", "嘉宾预留"}, {"F", "媒体预留"},
    {"K", "主办预留"},   {"H", "合作预留"}, {"T", "团体预留"}, {"X", "不售座位"}, {"A", "自定义预留1"},
    {"B", "自定义预留2"}, {"D", "自定义预留3"}, {"G", "自定义预留4"}, {"J", "自定义预留5"}, {"M", "自定义预留6"},
};

}  // namespace

std::string TZEKSeatMapConfig::GetKindCode(int index) const {
  return index >= 0 && index < kKindCount ? kKinds[index].Code : "";
}

std::string TZEKSeatMapConfig::GetKindName(int index) const {
  return index >= 0 && index < kKindCount ? kKinds[index].Name : "";
}

const TZEKSeatMapConfig& SeatMapConfig() {
  static const TZEKSeatMapConfig config;
  return config;
}

}  // namespace zek
