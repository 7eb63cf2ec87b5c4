/*
 * Builds sale classes in memory, so that a test needs no server to fill the shared module. A test
 * lists its classes as plain structs, and FillClasses writes each one as a class row, followed by
 * its level rules and privilege rows under the same class code. Node and product are fixed at "01"
 * and "00000001". The module must exist before the call.
 */
#pragma once
// For the ticket-office tests: sale classes with their level rules and privilege rows, put
// into the shared module as the order and booking windows copy them in.
#include <vector>

#include "zek/ticketoffice/uTicketOfficeShowDM.h"

namespace zek::test {

// The filled member decides the kind of rule, because a null one leaves its field unset:
// PackageOf("A", "100") writes PRICELEVEL and TOTALPRICES and nothing else.
struct TLevelRule {
  const char* level;
  const char* totalPrices;
  const char* giftNum;
  const char* discount;
};
inline TLevelRule PackageOf(const char* level, const char* price) { return {level, price, nullptr, nullptr}; }
inline TLevelRule GiftOf(const char* level, const char* free) { return {level, nullptr, free, nullptr}; }
inline TLevelRule DiscountOf(const char* level, const char* percent) { return {level, nullptr, nullptr, percent}; }

struct TPrivilege {
  const char* type;  // "L", "M", "D"
  const char* object;
  const char* group;
  const char* level;
  const char* changeDiscount;
  const char* changePrint;
};

struct TClass {
  const char* code;
  const char* name;
  const char* sortCode;
  int ticketNum;
  std::vector<TLevelRule> levels;
  std::vector<TPrivilege> privileges = {};
  const char* isSuite = "N";
  const char* isPrinted = "Y";
};

// Null leaves the field as Append made it; an empty string is still written.
inline void SetText(TZEKClientDataSet& ds, const char* field, const char* value) {
  if (value != nullptr) ds.FieldByName(field).SetAsString(value);
}

// The shared module with these classes, as the order window copies them in.
inline void FillClasses(TTicketOfficeShowDM& dm, const std::vector<TClass>& classes) {
  dm.cdsSaleClass.Close();
  // A filter left from an earlier selection would hide rows from the test.
  dm.cdsSaleClass.SetFiltered(false);
  dm.cdsSaleClass.CreateDataSet();
  for (const auto& c : classes) {
    dm.cdsSaleClass.Append();
    SetText(dm.cdsSaleClass, "NODECODE", "01");
    SetText(dm.cdsSaleClass, "PRODUCTCODE", "00000001");
    SetText(dm.cdsSaleClass, "SALECLASSCODE", c.code);
    SetText(dm.cdsSaleClass, "SORTCODE", c.sortCode);
    SetText(dm.cdsSaleClass, "CNAME", c.name);
    dm.cdsSaleClass.FieldByName("TICKETNUM").SetAsInteger(c.ticketNum);
    SetText(dm.cdsSaleClass, "ISSUITE", c.isSuite);
    SetText(dm.cdsSaleClass, "ISPRINTED", c.isPrinted);
    // The class is posted before its level and privilege rows, so they are added while it is the
    // current class.
    dm.cdsSaleClass.Post();
    for (const auto& l : c.levels) {
      dm.cdsSaleClassLevel.Append();
      SetText(dm.cdsSaleClassLevel, "NODECODE", "01");
      SetText(dm.cdsSaleClassLevel, "PRODUCTCODE", "00000001");
      SetText(dm.cdsSaleClassLevel, "SALECLASSCODE", c.code);
      SetText(dm.cdsSaleClassLevel, "PRICELEVEL", l.level);
      SetText(dm.cdsSaleClassLevel, "TOTALPRICES", l.totalPrices);
      SetText(dm.cdsSaleClassLevel, "GIFTNUM", l.giftNum);
      SetText(dm.cdsSaleClassLevel, "DISCOUNT", l.discount);
      dm.cdsSaleClassLevel.Post();
    }
    for (const auto& p : c.privileges) {
      dm.cdsSaleClassPrivileges.Append();
      SetText(dm.cdsSaleClassPrivileges, "NODECODE", "01");
      SetText(dm.cdsSaleClassPrivileges, "PRODUCTCODE", "00000001");
      SetText(dm.cdsSaleClassPrivileges, "OBJECTTYPE", p.type);
      SetText(dm.cdsSaleClassPrivileges, "OBJECTCODE", p.object);
      SetText(dm.cdsSaleClassPrivileges, "GROUPCODE", p.group);
      SetText(dm.cdsSaleClassPrivileges, "SALECLASSCODE", c.code);
      SetText(dm.cdsSaleClassPrivileges, "SALECLASSLEVEL", p.level);
      SetText(dm.cdsSaleClassPrivileges, "CHANGEDISCOUNT", p.changeDiscount);
      SetText(dm.cdsSaleClassPrivileges, "CHANGEPRINT", p.changePrint);
      // Each grant made here is valid; a withdrawn one has to be edited afterwards.
      SetText(dm.cdsSaleClassPrivileges, "ISVALID", "Y");
      dm.cdsSaleClassPrivileges.Post();
    }
  }
  // The rows then count as loaded data, not as pending changes.
  dm.cdsSaleClass.MergeChangeLog();
}

}  // namespace zek::test
