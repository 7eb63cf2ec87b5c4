#pragma once
// The delivery note of an order: its one-record data set as the delivery-note report reads it.
#include <cstdint>
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/orderhandler/uOrderHandlerTypes.h"

namespace zek {

inline constexpr const char* kShippingNoPrinter = "请先设置配送单打印机名称！";

// "MM月DD日《name》", then the price levels' items two to a line, each line after "\r\n",
// each item "<price>×<seats> "; at most 500 bytes of code page 936, cut between characters.
// total receives the levels' totals in ten-thousandths. The order's seats must be loaded.
std::string OrderShippingItemsInfo(const TodrHOrderInfoRecord& order, std::int64_t& total);

// Empties the data set (defining its twenty fields the first time) and fills its one record
// from the order, loading the order's seats when needed.
void FillOrderShippingDataSet(TZEKClientDataSet& cdsRpOrderShipping, TodrHOrderInfoRecord& order,
                              const std::string& loginUserName);

}  // namespace zek
