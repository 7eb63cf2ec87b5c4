/*
 * Turns ticket face rows into a plain layout of one face and its elements, writes elements back to
 * rows, and works out what text an element shows for a ticket. ReadFace and ReadElements are
 * independent and replace what they read before. For ticket data, TicketFaceElementData decides
 * between a field's value and the caption itself, then FormatTicketFaceValue formats by field
 * type. Fields that a row set lacks are tolerated: they read as empty or 0 and are skipped on
 * writing.
 */
#include "zek/domain/ticketface/ZEKTicketFaceLayout.h"

#include "bound_values.h"
#include "zek/foundation/qxText.h"
#include "zek/support/pictures.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zek {

namespace {

using ui_detail::IntOf;

// Matched exactly, case included, by IsTicketFaceElementKind.
const std::vector<std::string> kKinds = {"TEText", "TEDBText", "TEBarcod", "TEQRCod", "TEImage", "TSImage"};

// Accepts -1, 1 and any text starting with Y or T in either case; the rest, empty text included,
// is false. The Y and N written by WriteTicketFaceElement read back correctly.
bool FlagOf(const std::string& text) {
  const std::string t = ZEKTrim(text);
  if (t == "-1" || t == "1") return true;
  return !t.empty() && (t[0] == 'Y' || t[0] == 'y' || t[0] == 'T' || t[0] == 't');
}

// An empty Label means the field is known but has no label; TicketDataFieldLabel then returns the
// same empty text as for an unknown name.
struct TTicketDataField {
  const char* Name;
  const char* Label;
};

// The fields of a ticket-data row with their labels, in the row's order.
constexpr TTicketDataField kTicketDataFields[] = {
    {"BARCODE", "条形码"},        {"PARVALUE", "票面价"},         {"SECTIONNAME", "分区名称(中文)"},
    {"SECTIONENAME", "分区名称(英文)"}, {"SECTIONDES", "分区描述(中文)"}, {"SECTIONEDES", "分区描述(英文)"},
    {"FLOORNAME", "楼层中文名称"}, {"FLOORENAME", "楼层英文名称"}, {"ROWNAME", "排的名称"},
    {"SEATNAME", "座位名称"},      {"SEATDESC", "座位描述"},       {"HAPPENTIME", "演出时间"},
    {"VIPMARK", "VIP标志"},        {"GIFTMARK", "赠票标志"},       {"DISCOUNTMARK", "折扣标志"},
    {"TICKETMARK", ""},            {"FULLSEATNAME", "座位全名"},   {"ORDERNO", "场次号"},
    {"CLIENTNAME", "客户姓名"},    {"IDTYPENAME", "证件类型"},     {"IDNUM", "证件号码"},
    {"TICKETSERIAL", "序列号"},    {"SALETEL", ""},                {"ORDERHANDLERTIME", "订单处理时间"},
    {"QRCODE", ""},                {"PRINTTIME", "出票时间"},      {"ORDERCODE", "订单号"},
};

const TTicketDataField* FindTicketDataField(const std::string& name) {
  for (const TTicketDataField& f : kTicketDataFields)
    if (ZEKSameName(name, f.Name)) return &f;
  return nullptr;
}

// A code element naming a field of the row is a field even where the bound row lacks it
// (the earlier sale window loads fewer fields): its name is no payload to print.
bool IsTicketDataField(const std::string& name) { return FindTicketDataField(name) != nullptr; }

// How the ticket-data row shows a field that the element gives no format for.
std::string RowFormat(const std::string& field) {
  // Pads the serial with zeros to five digits, so 42 shows as 00042.
  if (ZEKSameName(field, "TICKETSERIAL")) return "00000";
  // The face value is money: its cents as they are paid ("330.60", "80.00").
  if (ZEKSameName(field, "PARVALUE")) return "0.00";
  return std::string();
}

// Replaces the date tokens of a face format (yyyy, yy, mm, dd, hh, nn, ss, any case).
std::string FormatDateTime(double days, std::string format) {
  int y, mo, d, h, mi, s, ms;
  ZEKDecodeDateTime(days, y, mo, d, h, mi, s, ms);
  // A blank format falls back to date and time without seconds.
  if (format.empty()) format = "yyyy-mm-dd hh:nn";
  const auto two = [](int v) {
    std::string t = std::to_string(v);
    return t.size() < 2 ? "0" + t : t;
  };
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    const auto at = [&](std::string_view token) { return StartsWithTextAscii(std::string_view(format).substr(i), token); };
    // The four-letter year must be tried before the two-letter one, or yyyy would come out as the
    // short year twice. mm is always the month and nn the minutes; characters that start no token
    // are copied as they are.
    if (at("yyyy")) { out += std::to_string(y); i += 4; }
    else if (at("yy")) { out += two(y % 100); i += 2; }
    else if (at("mm")) { out += two(mo); i += 2; }
    else if (at("dd")) { out += two(d); i += 2; }
    else if (at("hh")) { out += two(h); i += 2; }
    else if (at("nn")) { out += two(mi); i += 2; }
    else if (at("ss")) { out += two(s); i += 2; }
    else out += format[i++];
  }
  return out;
}

// "0.00" style number formats: digits after the point, zero padding before it.
std::string FormatNumber(double v, const std::string& format) {
  // With format 000.00 the value -3.456 has pad 3 and two decimals: it becomes 3.46, then 003.46,
  // then -003.46. Without a point the whole format counts as padding and there are no decimals.
  const std::size_t point = format.find('.');
  const std::string whole = format.substr(0, point);
  const int pad = static_cast<int>(std::count(whole.begin(), whole.end(), '0'));
  int decimals = 0;
  if (point != std::string::npos)
    for (std::size_t i = point + 1; i < format.size() && (format[i] == '0' || format[i] == '#'); ++i) ++decimals;
  QString text = QString::number(std::fabs(v), 'f', decimals);
  const qsizetype intLen = text.indexOf('.') < 0 ? text.size() : text.indexOf('.');
  if (intLen < pad) text.prepend(QString(pad - intLen, QChar('0')));
  // The sign is added after the padding so that zeros do not land before it. A value that rounds
  // to zero gets none: -0.004 with 0.00 gives 0.00.
  if (v < 0 && text.toDouble() != 0) text.prepend('-');
  return text.toStdString();
}

void SetText(TZEKClientDataSet& ds, const char* field, const std::string& value) {
  if (ds.HasField(field)) ds.FieldByName(field).SetAsString(value);
}
void SetInt(TZEKClientDataSet& ds, const char* field, int value) {
  if (ds.HasField(field)) ds.FieldByName(field).SetAsInteger(value);
}

}  // namespace

// Fills the current row, which the caller must already have put into append or edit mode and must
// post afterwards. The key fields are left to WriteTicketFaceElementKeys, so an edit does not
// change an element's identity.
void WriteTicketFaceElement(TZEKClientDataSet& ds, const TZEKFaceElement& e) {
  SetText(ds, "ELEMENTTYPE", e.Type);
  SetText(ds, "CAPTION", e.Caption);
  SetText(ds, "FONTNAME", e.FontName);
  SetInt(ds, "FONTHEIGHT", e.FontHeight);
  SetText(ds, "FONTBOLD", e.Bold ? "Y" : "N");
  SetText(ds, "FONTUNDERLINE", e.Underline ? "Y" : "N");
  SetText(ds, "FONTITALIC", e.Italic ? "Y" : "N");
  SetInt(ds, "BORDER", e.Border);
  SetInt(ds, "ELM_LEFT", e.Left);
  SetInt(ds, "ELM_TOP", e.Top);
  SetInt(ds, "ELM_WIDTH", e.Width);
  SetInt(ds, "ELM_HEIGHT", e.Height);
  SetText(ds, "EXTRASTRING", e.Extra);
}

// Needed for a new row only; it ties the element to the face it belongs to.
void WriteTicketFaceElementKeys(TZEKClientDataSet& ds, const TZEKFaceInfo& face, int elementNo) {
  SetText(ds, "NODECODE", face.NodeCode);
  SetText(ds, "PRODUCTCODE", face.ProductCode);
  SetText(ds, "TICKETSTYLE", face.TicketStyle);
  SetInt(ds, "ELEMENTNO", elementNo);
}

const std::vector<std::string>& TicketFaceElementKinds() { return kKinds; }

bool IsTicketFaceElementKind(const std::string& kind) {
  return std::find(kKinds.begin(), kKinds.end(), kind) != kKinds.end();
}

// For these kinds the caption is meant as a field name. The two code kinds may also carry a fixed
// text to encode, as TicketFaceElementData shows.
bool IsTicketFaceDataKind(const std::string& type) {
  return type == "TEDBText" || type == "TEBarcod" || type == "TEQRCod";
}

std::string TicketFacePictureName(const std::string& extra) {
  // The name is what follows the last bar, so 1|logo.bmp gives logo.bmp. Text without a bar is
  // taken whole.
  const std::size_t bar = extra.rfind('|');
  return ZEKTrim(bar == std::string::npos ? extra : extra.substr(bar + 1));
}

// ---- reading ----

void TZEKTicketFaceLayout::ReadFace(TZEKClientDataSet* ds) {
  // Cleared first, so without a current row the face ends up not loaded and an old background does
  // not linger.
  Face = TZEKFaceInfo();
  Background = QImage();
  if (ds != nullptr && ds->RecNo() > 0) {
    const auto text = [&](const char* name) {
      return ds->HasField(name) ? ZEKTrim(ds->FieldByName(name).AsString()) : std::string();
    };
    const auto number = [&](const char* name) { return ds->HasField(name) ? IntOf(ds->FieldByName(name).Value()) : 0; };
    Face.Loaded = true;
    Face.NodeCode = text("NODECODE");
    Face.ProductCode = text("PRODUCTCODE");
    Face.TicketStyle = text("TICKETSTYLE");
    Face.Width = number("TICKETWIDTH");
    Face.Height = number("TICKETHEIGHT");
    Face.SubQuantity = number("SUBQUANTITY");
    Face.SubWidth = number("SUBWIDTH");
    Face.SubAtLeft = FlagOf(text("SUBATLEFT"));
    Face.PrinterName = text("PRINTNAME");
    Face.BackPic = text("BACKPIC");
    if (!Face.BackPic.empty()) Background = LoadZEKPicture(Face.BackPic);
  }
}

void TZEKTicketFaceLayout::ReadElements(TZEKClientDataSet* ds) {
  Elements.clear();
  if (ds != nullptr) {
    const auto idx = [&](const char* name) { return ds->FieldIndex(name); };
    // Field positions are looked up once for all rows. A missing field has a negative position,
    // which the readers below turn into empty text or 0.
    const int iNo = idx("ELEMENTNO"), iType = idx("ELEMENTTYPE"), iCaption = idx("CAPTION"), iFont = idx("FONTNAME"),
              iHeight = idx("FONTHEIGHT"), iBold = idx("FONTBOLD"), iUnder = idx("FONTUNDERLINE"),
              iItalic = idx("FONTITALIC"), iBorder = idx("BORDER"), iLeft = idx("ELM_LEFT"), iTop = idx("ELM_TOP"),
              iWidth = idx("ELM_WIDTH"), iElmHeight = idx("ELM_HEIGHT"), iExtra = idx("EXTRASTRING");
    for (int r = 0; r < ds->RecordCount(); ++r) {
      const auto text = [&](int f) { return f >= 0 ? ds->RowValue(r, f).AsString() : std::string(); };
      const auto number = [&](int f) { return f >= 0 ? IntOf(ds->RowValue(r, f)) : 0; };
      TZEKFaceElement e;
      e.No = number(iNo);
      e.Type = ZEKTrim(text(iType));
      // Caption and Extra keep their spaces, unlike the kind and font name, as they may be text to
      // print or a format.
      e.Caption = text(iCaption);
      e.FontName = ZEKTrim(text(iFont));
      e.FontHeight = number(iHeight);
      e.Bold = FlagOf(text(iBold));
      e.Underline = FlagOf(text(iUnder));
      e.Italic = FlagOf(text(iItalic));
      e.Border = number(iBorder);
      e.Left = number(iLeft);
      e.Top = number(iTop);
      e.Width = number(iWidth);
      e.Height = number(iElmHeight);
      e.Extra = text(iExtra);
      Elements.push_back(std::move(e));
    }
  }
}

// The pointer goes into Elements, so it must not be used after elements are added, removed or
// reread.
TZEKFaceElement* TZEKTicketFaceLayout::Find(int elementNo) {
  for (TZEKFaceElement& e : Elements)
    if (e.No == elementNo) return &e;
  return nullptr;
}

const TZEKFaceElement* TZEKTicketFaceLayout::Find(int elementNo) const {
  // The cast is sound because the other overload changes nothing, and the result is const again.
  return const_cast<TZEKTicketFaceLayout*>(this)->Find(elementNo);
}

// ---- ticket data ----

std::string FormatTicketFaceValue(const TZEKValue& value, TZEKFieldType type, const std::string& format) {
  // Null gives empty text whatever the format. Formats apply to dates and numbers, so an integer
  // 42 with 00000 gives 00042; other types ignore them.
  if (value.IsNull()) return std::string();
  switch (type) {
    case TZEKFieldType::DateTime:
      return FormatDateTime(value.AsDateTime(), ZEKTrim(format));
    case TZEKFieldType::Float:
    case TZEKFieldType::Currency:
      if (ZEKTrim(format).empty())
        return type == TZEKFieldType::Currency ? ZEKCurrencyToString(value.AsCurrency()) : ZEKFloatToString(value.AsFloat());
      return FormatNumber(value.AsFloat(), ZEKTrim(format));
    case TZEKFieldType::SmallInt:
    case TZEKFieldType::Integer:
    case TZEKFieldType::LargeInt:
      if (ZEKTrim(format).empty()) return std::to_string(value.AsInteger());
      return FormatNumber(static_cast<double>(value.AsInteger()), ZEKTrim(format));
    default:
      return value.AsString();
  }
}

// isField tells the caller whether the caption names a ticket field, even when the returned text
// is empty.
std::string TicketFaceElementData(const TZEKFaceElement& e, TZEKClientDataSet* ds, bool& isField) {
  isField = false;
  const std::string name = ZEKTrim(e.Caption);
  if (ds != nullptr && !name.empty() && ds->HasField(name)) {
    isField = true;
    if (ds->IsEmpty()) return std::string();
    TZEKField f = ds->FieldByName(name);
    // Codes take the value without a format, so Extra and the row formats affect TEDBText alone.
    if (e.Type != "TEDBText") return FormatTicketFaceValue(f.Value(), f.DataType(), std::string());
    return FormatTicketFaceValue(f.Value(), f.DataType(), ZEKTrim(e.Extra).empty() ? RowFormat(name) : e.Extra);
  }
  isField = IsTicketDataField(name);
  // What is left is a caption that is no known field. A text field then shows nothing, while a
  // code element encodes the caption itself, untrimmed.
  return e.Type == "TEDBText" || isField ? std::string() : e.Caption;
}

std::string TicketDataFieldLabel(const std::string& field) {
  const TTicketDataField* f = FindTicketDataField(field);
  return f != nullptr ? f->Label : std::string();
}

}  // namespace zek
