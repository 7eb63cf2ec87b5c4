#pragma once
// The sale terminals of a user group: read by group, saved back as one change set.
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

// The group key that stands for terminals of no group; sent as the empty code.
inline constexpr const char* kZEKNoGroupKey = "!%_(*";

class ITerminal {
public:
  static constexpr const char* kInterfaceName = "ITerminal";

  virtual ~ITerminal() = default;
  // The user groups of the caller's node (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME), by
  // name; unless ownGroupOnly, followed by the entry kZEKNoGroupKey for terminals of no group.
  virtual TqxPacket GetValidGroupBrief(const std::string& context, bool ownGroupOnly) = 0;
  // The terminals of a group of the caller's node; an empty code: those of no group.
  virtual TqxPacket GetTerminal(const std::string& context, const std::string& groupCode) = 0;
  // True when the change set was saved whole; false, with nothing saved, when the caller may
  // not administer terminals.
  virtual bool SetTerminal(const std::string& context, const TqxPacket& changeSet) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&ITerminal::GetValidGroupBrief>{"GetValidGroupBrief"},
        TqxMethod<&ITerminal::GetTerminal>{"GetTerminal"},
        TqxMethod<&ITerminal::SetTerminal>{"SetTerminal"},
    };
  }
};

}  // namespace zek
