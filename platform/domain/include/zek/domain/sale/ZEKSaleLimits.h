#pragma once
// The two sale-limit checkers: the most tickets a group may sell at once
// (TMaxSaleTicketNum) and a sale point's maximum money (TGroupMaxSaleMoney).
//
// LoadGroupMaxSaleMoney takes its field list (one column name a line) and condition list
// (one "Column='value'" a line) as texts. They are parsed into column names, each checked
// against the sale-point money row's columns, and values that travel as bound values:
// no part of either text ever becomes SQL. A line that is not a known column (or not
// "column = value") is refused with EZEKSaleLimitError.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zek/contracts/IMaxSaleTicketNum.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/foundation/qxORB.h"

namespace zek {

class EZEKSaleLimitError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// GetAllowedTicketNum(context, seat count, product code): a positive value allows the sale
// (also for a count of 0), otherwise its absolute value is the largest allowed count.
class TMaxSaleTicketNum : public IMaxSaleTicketNum {
public:
  explicit TMaxSaleTicketNum(TqxORBClient& client);
  TMaxSaleTicketNum();  // on the shell's broker client
  int32_t GetAllowedTicketNum(const std::string& context, int32_t seatCount, const std::string& productCode) override;

private:
  TqxORBClient& FClient;
};

class IGroupMaxSaleMoney {
public:
  virtual ~IGroupMaxSaleMoney() = default;
  // Fills the data set with the sale point's money rows.
  virtual void LoadGroupMaxSaleMoney(const std::string& fieldList, const std::string& conditionList,
                                     const std::string& context, TZEKClientDataSet& dataSet) = 0;
  // False when the amount exceeds the sale point's maximum money.
  virtual bool CheckGroupMaxSaleMoney(const std::string& nodeCode, const std::string& groupCode,
                                      const std::string& context, double amount) = 0;
};

class TGroupMaxSaleMoney : public IGroupMaxSaleMoney {
public:
  explicit TGroupMaxSaleMoney(TqxORBClient& client);
  TGroupMaxSaleMoney();  // on the shell's broker client
  void LoadGroupMaxSaleMoney(const std::string& fieldList, const std::string& conditionList, const std::string& context,
                             TZEKClientDataSet& dataSet) override;
  bool CheckGroupMaxSaleMoney(const std::string& nodeCode, const std::string& groupCode, const std::string& context,
                              double amount) override;

private:
  TqxORBClient& FClient;
};

// Adds a settled amount to ActualSaleMoney of the loaded sale-point money row (none loaded:
// nothing to count).
void ZEKAddActualSaleMoney(TZEKClientDataSet& moneyData, double amount);

// The columns of the sale-point money row, as the callers name them.
const std::vector<std::string>& ZEKSaleMoneyColumns();
// The field list as column names (empty lines skipped, each column once).
std::vector<std::string> ZEKParseSaleMoneyFields(const std::string& fieldList);
// The condition list as (column, value) pairs: "Column='va''lue'" or "Column=value".
std::vector<std::pair<std::string, std::string>> ZEKParseSaleMoneyConditions(const std::string& conditionList);

}  // namespace zek
