#pragma once
// The result grid's column tables and the texts of every query and update that order
// handling sends. Every value enters a text through the quoting helpers; every order and
// seat query keeps to the login node.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "zek/orderhandler/uOrderHandlerTypes.h"

namespace zek {

inline constexpr int kOrderTitleCount = 20;
extern const std::array<const char*, kOrderTitleCount> _OrderTitleName;
extern const std::array<const char*, kOrderTitleCount> _OrderFieldName;
extern const std::array<TFieldType, kOrderTitleCount> _OrderFieldType;
extern const std::array<const char*, kOrderTitleCount> _OrderTitleWidth;

// Field name of the nested discount rows in the order packet.
inline constexpr const char* kOrderDiscountField = "OrderDiscountDataSet";

// The order query for one order of the node.
std::string GetOrderInfoSQL(const std::string& nodeCode, const std::string& orderCode);
// The order query for a detailed search in the node.
std::string GetOrderInfoSQL(const std::string& nodeCode, const TOrderHandlerSearchCondition& condition);
// The discount rows of the master row (parameters :NodeCode and :OrderCode).
std::string GetOrderDiscountInfoSQL();
// The seats of the master row (parameters :NODECODE and :ORDERCODE).
std::string GetOrderSeatInfoSQL();
// The seats of one order.
std::string GetOrderSeatInfoExSQL(const std::string& nodeCode, const std::string& orderCode);
// The seat codes of an order's tickets, in the order they were put out.
std::string GetOrderTicketSeatSQL(const std::string& nodeCode, const std::string& orderCode);

// Look-ups.
std::string GetCertificateTypeSQL(const std::string& nodeCode);
std::string GetPayModeSQL();
std::string GetPlaceSQL(const std::string& nodeCode);
std::string GetProductClassSQL(const std::string& nodeCode);
// Products on sale (status 5 or 6) of the node playing from begin to end (texts as given);
// the place and class only when not empty.
std::string GetProductSQL(const std::string& nodeCode, const std::string& placeCode, const std::string& classCode,
                          const std::string& beginTime, const std::string& endTime);
std::string GetSysInfoSQL();

// The two updates of an order's customer data, in their order; each sets the columns given,
// (column, SQL literal) pairs, in the row of the node and order.
using TOrderColumnValues = std::vector<std::pair<std::string, std::string>>;
std::string GetUpdateOrderClientSQL(const std::string& nodeCode, const std::string& orderCode,
                                    const TOrderColumnValues& values);
std::string GetUpdateOrderInvoiceSQL(const std::string& nodeCode, const std::string& orderCode,
                                     const TOrderColumnValues& values);

}  // namespace zek
