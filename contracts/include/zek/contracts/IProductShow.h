#pragma once
// The product window's service: the look-up lists, the products matching a search row, and
// saving the product rows' change set.
#include <string>
#include <tuple>
#include <vector>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class IProductShow {
public:
  static constexpr const char* kInterfaceName = "IProductShow";

  virtual ~IProductShow() = default;
  // Eight packets of the caller's node: 0 product classes, 1 places, 2 groups, 3 groups
  // that may own products, 4 users, 5 entrepreneur properties, 6 product sale classes,
  // 7 product properties.
  virtual std::vector<TqxPacket> GetPreData(const std::string& context) = 0;
  // Product rows (prices nested in SQLPrice) matching the one search row: ProductName (a
  // part of the name), ProductClassCode, PlaceCODE, BHappenTime, EHappenTime (whole days),
  // StatusCode, CITYCODE; empty values match everything.
  virtual TqxPacket GetProductEx(const std::string& context, const TqxPacket& criteria) = 0;
  // Applies the change set in one transaction; answers the product code (8 characters)
  // followed by the order number of the row it saved.
  virtual std::string SetProduct(const std::string& context, const TqxPacket& changeSet) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&IProductShow::GetPreData>{"GetPreData"},
        TqxMethod<&IProductShow::GetProductEx>{"GetProductEx"},
        TqxMethod<&IProductShow::SetProduct>{"SetProduct"},
    };
  }
};

}  // namespace zek
