#include "zek/domain/sale/ZEKSeatRows.h"

#include <string>

#include "zek/contracts/ZEKSaleRecords.h"

namespace zek {

void ZEKSeatBeforePost(TZEKClientDataSet& seats) {
  if (seats.FieldByName("SELECTED").AsString() != "Y") return;
  seats.FieldByName("ORDERCODE").SetAsString(std::string(kZEKTempOrderCode));
  seats.FieldByName("STATUS").SetAsString("B");
}

const char* ZEKEntrepreneurMark(std::string_view loginGroup, std::string_view loginUserLevel,
                                std::string_view ownerGroup, std::string_view placeGroup) {
  if (loginGroup == ownerGroup || loginUserLevel == "A") return "Y";
  return loginGroup == placeGroup ? "P" : "N";
}

}  // namespace zek
