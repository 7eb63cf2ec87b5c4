#pragma once
// What one order may take, checked by the server as the seat window checks it before it
// asks: no more seats than the sale point's maximum for the product, and only seat kinds
// the caller's group may sell (the venue's own "Z" and "C" to the venue's group, reserve
// kinds to groups holding a reserve privilege for them); and no sale beyond the sale point's
// money limit, checked when the order is settled.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zek/server/ZEKDatabase.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

// The most tickets one order of the group may hold for the product: the group's own row,
// else the row for everybody; none when there is no row.
std::optional<std::int64_t> ZEKMaxTicketsPerOrder(TZEKDatabase& db, const std::string& nodeCode,
                                                  const std::string& productCode, const std::string& groupCode);

// Refuses (EZEKServerError) an order of these seat kinds, one per seat, on the product.
void ZEKCheckOrderSeats(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& productCode,
                        const std::vector<std::string>& seatKinds);

// Whether a sale of `amount` more keeps the sale point's money within its limit.
bool ZEKSaleMoneyFits(double limit, double taken, double amount);

// Refuses (EZEKServerError, the sale window's own words) settling `amount` when the caller's
// group's sale point for the product's owner group would take more than its limit. Call in
// the settlement's write transaction, which adds the amount.
void ZEKCheckSaleMoney(TZEKDatabase& db, const TZEKServiceCaller& caller, const std::string& productCode,
                       double amount);

}  // namespace zek
