/*
 * Prints tickets one seat at a time from a single ticket data set, and holds the helpers that
 * choose a face and fit its pictures. The constructor prepares the data set with its calculated
 * fields and open handler; SetFace must then read the layout before Print is called. Print knows
 * nothing of seats or servers: the caller's callbacks pick the next seat, load its ticket and
 * record that it is out.
 */
#include "zek/domain/sale/ZEKTicketOutput.h"

#include <cmath>
#include <stdexcept>

#include "zek/data/ZEKFieldText.h"
#include "zek/data/ZEKMoney.h"
#include "zek/domain/ticketface/ZEKTicketFacePainter.h"
#include "zek/foundation/cp936text.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

// Looks for a face tied to the section or its group and leaves the faces data set on it. Style "1"
// doubles as "nothing found", so a match on that style does not end the search, and it is also the
// fallback. False means there is no such face either.
bool ZEKLocateTicketFace(TZEKClientDataSet& faces, TZEKClientDataSet& faceSections, const std::string& sectionCode,
                         const std::string& groupCode) {
  std::string style = "1";
  for (faces.First(); !faces.Eof(); faces.Next()) {
    for (faceSections.First(); !faceSections.Eof(); faceSections.Next()) {
      const std::string code = ZEKTrimmedFieldText(faceSections, "SECTIONCODE");
      // Type "2" ties a face to one section; other types tie it to a group, and an empty group
      // never matches.
      const bool match = ZEKTrimmedFieldText(faceSections, "SECTIONTYPE") == "2"
                             ? code == sectionCode
                             : !groupCode.empty() && code == groupCode;
      if (match) {
        style = ZEKTrimmedFieldText(faces, "TICKETSTYLE");
        break;
      }
    }
    faceSections.First();
    // Stops before Next so that the cursor stays on the matching face.
    if (style != "1") break;
  }
  if (style == "1" && !faces.Locate("TICKETSTYLE", TZEKValue::Text("1"))) return false;
  return !faces.Eof() && faces.RecNo() > 0;
}

void ZEKFitTicketPictures(TZEKClientDataSet& elements, const std::string& picture) {
  try {
    elements.DisableControls();
    try {
      for (elements.First(); !elements.Eof(); elements.Next()) {
        if (ZEKTrimmedFieldText(elements, "ELEMENTTYPE") != "TSImage") continue;
        const std::string fitted = ZEKFitSectionPicture(elements.FieldByName("EXTRASTRING").AsString(), picture);
        elements.Edit();
        elements.FieldByName("EXTRASTRING").SetAsString(fitted);
        elements.Post();
      }
      elements.First();
    } catch (...) {
      // An edit left open by the failure is cancelled before the controls are enabled again. The
      // outer handler then shows the error, so callers do not see an exception.
      if (elements.State() != TZEKDataSetState::Browse) elements.Cancel();
      elements.EnableControls();
      throw;
    }
    elements.EnableControls();
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "Error");
  }
}

// Replaces what follows the last bar: "a|b|c" with "p" gives "a|b|p", and a blank picture gives
// "a|b|". Without a bar the whole text is replaced.
std::string ZEKFitSectionPicture(const std::string& source, const std::string& picture) {
  const size_t bar = source.rfind('|');
  std::string fitted = bar == std::string::npos ? std::string() : source.substr(0, bar + 1);
  if (!ZEKTrim(picture).empty()) fitted += picture;
  return fitted;
}

void ZEKPrepareTicketDataSet(TZEKClientDataSet& ticket) {
  ticket.Close();
  ticket.ClearFields();
  ticket.AddField(TZEKFieldDef("FULLSEATNAME", TZEKFieldType::String, 100).Calculated().Label("座位全名"));
  ticket.AddField(TZEKFieldDef("QRCODE", TZEKFieldType::String, 100).Calculated());
  const auto text = [](TZEKClientDataSet& ds, const char* field) {
    // A column absent from the packet counts as empty, so the calculated fields can still be
    // built.
    return ds.HasField(field) ? ZEKTrim(ds.FieldByName(field).AsString()) : std::string();
  };
  ticket.OnCalcFields = [text](TZEKClientDataSet& ds) {
    // The parts are joined with fixed spaces: A, 2, 5 and 12 give "A 2 5 12座". An empty part
    // leaves its space behind.
    ds.FieldByName("FULLSEATNAME")
        .SetAsString(text(ds, "SECTIONNAME") + " " + text(ds, "FLOORNAME") + " " + text(ds, "ROWNAME") + " " +
                     text(ds, "SEATNAME") + "座");
    ds.FieldByName("QRCODE").SetAsString(text(ds, "ORDERNO") + "+" + text(ds, "BARCODE"));
  };
  ticket.AfterOpen = [](TZEKClientDataSet& ds) {
    for (int i = 0; i < ds.FieldCount(); ++i) {
      TZEKField field = ds.Fields(i);
      // The row is printed, never sent back: a column the server marks required (a client's
      // document type, empty for an order without a client) must not stop the rounding.
      field.SetRequired(false);
      const std::string label = TicketDataFieldLabel(ds.FieldDef(i).Name);
      if (!label.empty()) field.SetDisplayLabel(label);
      if (ZEKSameName(ds.FieldDef(i).Name, "ORDERHANDLERTIME")) field.SetVisible(false);
    }
    // Without a price column there is nothing to round; the labels above are set by then.
    if (!ds.HasField("PARVALUE")) return;
    for (; !ds.Eof(); ds.Next()) {
      const TZEKValue v = ds.FieldByName("PARVALUE").Value();
      if (v.IsNull()) continue;
      const double value = v.AsFloat();
      // Whole prices are left unedited; a price such as 80.126 goes on to be rounded.
      if (value == std::trunc(value)) continue;
      ds.Edit();
      ds.FieldByName("PARVALUE").SetAsFloat(ZEKRoundToTwoDecimals(value));
      ds.Post();
    }
    ds.MergeChangeLog();
    // The loop ends past the last row, so the cursor must go back for the ticket to be read.
    ds.First();
  };
}

TZEKTicketOutput::TZEKTicketOutput(TZEKClientDataSet& ticket) : FTicket(ticket) { ZEKPrepareTicketDataSet(FTicket); }

void TZEKTicketOutput::SetFace(TZEKClientDataSet& faces, TZEKClientDataSet& elements) {
  FLayout.ReadFace(faces.Active() ? &faces : nullptr);
  FLayout.ReadElements(elements.Active() ? &elements : nullptr);
}

// Takes seats until Next answers false. Next and the two run-wide hooks stand outside the try, so
// an exception from them leaves Print, while one from loading, printing or a ticket hook is
// counted against that seat.
TZEKTicketOutput::TResult TZEKTicketOutput::Print(const TSeats& seats) {
  TResult result;
  TZEKTicketFacePainter painter(FLayout, &FTicket);
  painter.SetPrintBackground(FPrintBackground);
  if (OnBeforePrintTickets) OnBeforePrintTickets();
  while (seats.Next()) {
    try {
      seats.Load(FTicket);
      const std::string name = FTicket.FieldByName("FULLSEATNAME").AsString();
      if (OnBeforePrintATicket) OnBeforePrintATicket(name);
      painter.Print();
      // Marked only once the ticket is out: a seat whose print failed is printed next time.
      if (seats.Printed) seats.Printed();
      ++result.Printed;
      if (OnAfterPrintATicket) OnAfterPrintATicket(name);
    } catch (const std::exception&) {
      result.AllPrinted = false;
      // Only the first failure is kept for the caller; later ones just leave AllPrinted false.
      if (!result.FirstFailure) result.FirstFailure = std::current_exception();
      if (StopAtFirstFailure) break;
    }
  }
  // Runs after an early stop too, so whatever the opening hook began can be ended here.
  if (OnAfterPrintTickets) OnAfterPrintTickets();
  return result;
}

}  // namespace zek
