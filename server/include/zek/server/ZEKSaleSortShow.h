#pragma once
// "ISaleSortShow": the sale sorts of the caller's node, for the caller's session only.
#include <string>

#include "zek/contracts/ISaleSortShow.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TSaleSortShow_serv = TqxContractServant<ISaleSortShow>;
using TSaleSortShow_stub = TqxContractStub<ISaleSortShow>;

class TZEKSaleSortShow : public TSaleSortShow_serv {
public:
  explicit TZEKSaleSortShow(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetData(const std::string& context) override;

private:
  TZEKSessions& sessions_;
};

}  // namespace zek
