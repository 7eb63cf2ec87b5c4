#pragma once
// The result grid's column tables and the texts of every query and update that order
// handling sends. Every value enters a text through the quoting helpers; every order and
// seat query keeps to the login node.
#include <array>
#include <string>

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

// The two updates of an order's customer data, in their order.
std::string GetUpdateOrderClientSQL(const std::string& nodeCode, const std::string& orderCode,
                                    const std::string& customerName, const std::string& address,
                                    const std::string& tel, const std::string& cellPhone, std::int32_t identTypeId,
                                    const std::string& identCode, const std::string& comment);
std::string GetUpdateOrderInvoiceSQL(const std::string& nodeCode, const std::string& orderCode,
                                     const std::string& invoiceHead, const std::string& fetchWay);

}  // namespace zek
