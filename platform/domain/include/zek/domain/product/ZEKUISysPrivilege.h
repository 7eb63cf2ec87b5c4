#pragma once
// The order-handling privileges of a login: which customer details a detailed order search
// must hold. Read once per window from the server's switches (ZEK_SYSINFO_SHOW): the module
// "SP<group>MUSTHAVENAME", "SP<group>MUSTHAVEPHONE" or "SP<group>MUSTHAVEIDNUMBER" with
// ISVALID "Y" asks for the name, a telephone or mobile number, or the identity document.
// A switch that is absent or not "Y" asks for nothing.
#include <string>

#include "zek/foundation/ZEKContext.h"
#include "zek/foundation/qxORB.h"

namespace zek {

class TSPOrderHandler {
public:
  // On the shell's broker client unless another is given; the client must outlive this.
  explicit TSPOrderHandler(TqxORBClient* client = nullptr);

  // Reads the group's switches with the context's login; failures raise and leave every
  // answer false.
  void InitialGetPrivileges(const TZEKContext& context, const std::string& group);

  bool MustHaveNameInSearch() const { return FName; }
  bool MustHavePhoneOrCellPhoneInSearch() const { return FPhone; }
  bool MustHaveIDNumberInSearch() const { return FIDNumber; }

private:
  TqxORBClient* FClient;
  bool FName = false;
  bool FPhone = false;
  bool FIDNumber = false;
};

}  // namespace zek
