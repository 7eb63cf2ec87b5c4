#pragma once
// The ticket faces of a product: faces with their element and section rows nested, saved
// back as one change set; and a sample ticket-data row for the designer.
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

class ITicketFaceShow {
public:
  static constexpr const char* kInterfaceName = "ITicketFaceShow";

  virtual ~ITicketFaceShow() = default;
  // Face rows by TICKETSTYLE, each with qryElement and qrySection nested.
  virtual TqxPacket GetTicketFace(const std::string& context, const std::string& productCode) = 0;
  // True when the change set was saved whole; false, with nothing saved, when the caller
  // may not change the product's faces.
  virtual bool SetTicketFace(const std::string& context, const std::string& productCode,
                             const TqxPacket& changeSet) = 0;
  // The ticket-data row of a ticket of the product; no row when none was printed yet.
  virtual TqxPacket GetSampleTicket(const std::string& context, const std::string& productCode) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&ITicketFaceShow::GetTicketFace>{"GetTicketFace"},
        TqxMethod<&ITicketFaceShow::SetTicketFace>{"SetTicketFace"},
        TqxMethod<&ITicketFaceShow::GetSampleTicket>{"GetSampleTicket"},
    };
  }
};

}  // namespace zek
