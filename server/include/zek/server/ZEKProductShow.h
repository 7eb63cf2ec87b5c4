#pragma once
// "IProductShow": the product window's look-up lists, its product search (every value
// bound; the name matched literally) and the save of its product rows. A session may
// create products; only the creator changes one, while it is new, awaiting audit or open
// for changes (status 1, 2, 7), and deletes one only while it is new or awaiting audit.
#include <string>
#include <vector>

#include "zek/contracts/IProductShow.h"
#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKLogin.h"

namespace zek {

using TProductShow_serv = TqxContractServant<IProductShow>;
using TProductShow_stub = TqxContractStub<IProductShow>;

class TZEKProductShow : public TProductShow_serv {
public:
  explicit TZEKProductShow(TZEKSessions& sessions) : sessions_(sessions) {}

  std::vector<TqxPacket> GetPreData(const std::string& context) override;
  TqxPacket GetProductEx(const std::string& context, const TqxPacket& criteria) override;
  std::string SetProduct(const std::string& context, const TqxPacket& changeSet) override;

private:
  TZEKSessions& sessions_;
};

// A new product's code (8 digits, not taken in the node) and order number (4 digits).
std::string ZEKNewProductCode(TZEKDatabase& db, const std::string& nodeCode);
std::string ZEKNewProductOrderNo(TZEKDatabase& db, const std::string& nodeCode);
// Refuses a stored product whose times, name, place or class are not sound.
void ZEKCheckStoredProduct(TZEKDatabase& db, const std::string& nodeCode, const std::string& productCode);

}  // namespace zek
