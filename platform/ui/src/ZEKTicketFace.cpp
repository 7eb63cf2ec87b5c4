/*
 * Draws a ticket face on screen, into an image or to a printer, and lets a user edit its elements
 * with mouse and dialog. UpdateFace and UpdateElements copy the bound rows into FFace and
 * FElements; Draw paints from these copies, so they must be refreshed when the rows change. Field
 * texts are the exception: ElementData reads them from the current ticket-data row while painting.
 * Lengths are hundredths of an inch, and the unit passed to Draw is the number of device pixels
 * per hundredth. Finished edits go to the element rows, and signals tell listeners about them.
 */
#include "zek/ui/ZEKTicketFace.h"

#include "bound_values.h"
#include "zek/foundation/cp936.h"
#include "zek/support/pictures.h"
#include "zek/support/printer.h"
#include "zek/ui/modal_runner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <qrencode.h>
#include <zint.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace zek {

namespace {

constexpr int kMargin = 10;  // pixels around the face on screen
// Draw paints the handle with this size and HitTest looks for the mouse with it, so both follow a
// change here.
constexpr int kHandle = 7;   // resize handle, pixels

// The kinds InsertElement accepts. DrawElement compares against the same spellings, so a new kind
// needs a branch there too, or the screen shows just a placeholder with its type name.
const char* const kKinds[] = {"TEText", "TEDBText", "TEBarcod", "TEQRCod", "TEImage", "TSImage"};

using ui_detail::IntOf;
using ui_detail::OpenSet;

bool FlagOf(const std::string& text) {
  // Accepts -1, 1 and words starting with Y or T in either case. Empty text, "0" and "N" are
  // false. WriteFields stores Y or N, which reads back to the same flag.
  const std::string t = ZEKTrim(text);
  if (t == "-1" || t == "1") return true;
  return !t.empty() && (t[0] == 'Y' || t[0] == 'y' || t[0] == 'T' || t[0] == 't');
}

// The picture name of an image element: the last "|" part of its extra text.
std::string PictureName(const std::string& extra) {
  // "a|b|logo" gives "logo", and text without a bar is taken whole. A bar at the very end gives an
  // empty name, for which DrawElement draws a placeholder.
  const std::size_t bar = extra.rfind('|');
  return ZEKTrim(bar == std::string::npos ? extra : extra.substr(bar + 1));
}

// The fields of a ticket-data row. A code element naming one of them is a field even where
// the bound row lacks it (the earlier sale window loads fewer fields): its name is no
// payload to print.
bool IsTicketDataField(const std::string& name) {
  static const char* const kFields[] = {
      "BARCODE",    "PARVALUE",   "SECTIONNAME",  "SECTIONENAME", "SECTIONDES", "SECTIONEDES",
      "FLOORNAME",  "FLOORENAME", "ROWNAME",      "SEATNAME",     "SEATDESC",   "HAPPENTIME",
      "VIPMARK",    "GIFTMARK",   "DISCOUNTMARK", "TICKETMARK",   "FULLSEATNAME", "ORDERNO",
      "CLIENTNAME", "IDTYPENAME", "IDNUM",        "TICKETSERIAL", "SALETEL",    "ORDERHANDLERTIME",
      "QRCODE",     "PRINTTIME",  "ORDERCODE"};
  return std::any_of(std::begin(kFields), std::end(kFields), [&](const char* f) { return ZEKSameName(name, f); });
}

// How the ticket-data row shows a field that the element gives no format for.
std::string RowFormat(const std::string& field) {
  // Five zeros pad a numeric serial: 42 prints as 00042. FormatValue ignores the format when the
  // field holds text.
  if (ZEKSameName(field, "TICKETSERIAL")) return "00000";
  return std::string();
}

// Kinds whose caption can name a data field. The dialog offers them the field names to choose
// from; for the two code kinds the caption may also be literal text to encode.
bool IsDataKind(const std::string& type) { return type == "TEDBText" || type == "TEBarcod" || type == "TEQRCod"; }

// Bars of a Code 128 symbol in symbol units (zint's vector output), or the reason it failed.
struct TBars {
  std::vector<QRectF> Rects;
  QSizeF Size;
  // Empty on success. It must be tested before Size is used, because DrawElement divides by the
  // width and height.
  std::string Error;
};

TBars Code128(const std::string& data) {
  TBars out;
  // The deleter frees the symbol on each return path, along with the vector data that belongs to
  // it.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
  if (!sym) {
    out.Error = "no memory for the bar code";
    return out;
  }
  sym->symbology = BARCODE_CODE128;
  sym->input_mode = UNICODE_MODE;
  // The readable text below the bars is switched off: just the rectangles are copied, and room
  // kept for text would leave the bars short of the element's height.
  sym->show_hrt = 0;
  int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  // zint reports warnings with codes below ZINT_ERROR, and the symbol is still usable then. The
  // vector is built only after an encoding without error, so a failed encoding keeps its own code
  // and message.
  if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(sym.get(), 0);
  if (rc >= ZINT_ERROR || sym->vector == nullptr) {
    out.Error = sym->errtxt[0] != 0 ? std::string(sym->errtxt) : "bar code " + std::to_string(rc);
    return out;
  }
  out.Size = QSizeF(sym->vector->width, sym->vector->height);
  // The rectangles are a linked list owned by the symbol, which is freed on return, hence the
  // copies.
  for (const zint_vector_rect* r = sym->vector->rectangles; r != nullptr; r = r->next)
    out.Rects.emplace_back(r->x, r->y, r->width, r->height);
  return out;
}

// Modules of a QR code (row-major, true = dark), or the reason it failed.
struct TModules {
  int Width = 0;
  // Holds Width * Width entries, indexed y * Width + x. It stays empty when Error is set.
  std::vector<bool> Dark;
  std::string Error;
};

TModules QrCode(const std::string& data) {
  TModules out;
  // Version 0 lets libqrencode pick the smallest symbol that holds the text at correction level M.
  // The text is passed as a C string, so it ends at the first zero byte. The library returns null
  // on failure.
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(data.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
  if (!code) {
    out.Error = "the text does not fit a QR code";
    return out;
  }
  out.Width = code->width;
  const std::size_t n = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  out.Dark.resize(n);
  // The lowest bit of a libqrencode module byte is its colour; the higher bits describe the
  // module's role in the symbol and must be masked off.
  for (std::size_t i = 0; i < n; ++i) out.Dark[i] = (code->data[i] & 1) != 0;
  return out;
}

// Replaces the date tokens of a face format (yyyy, yy, mm, dd, hh, nn, ss, any case).
std::string FormatDateTime(double days, std::string format) {
  int y, mo, d, h, mi, s, ms;
  ZEKDecodeDateTime(days, y, mo, d, h, mi, s, ms);
  // With this default, 5 March 2024 at 9:07 reads 2024-03-05 09:07. Minutes are nn, because mm
  // stands for the month wherever it occurs.
  if (format.empty()) format = "yyyy-mm-dd hh:nn";
  const auto two = [](int v) {
    std::string t = std::to_string(v);
    return t.size() < 2 ? "0" + t : t;
  };
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    // Tests for a token at position i without running past the end. The format is lowered for the
    // comparison and the token is not, so tokens must be given in lower case.
    const auto at = [&](const char* token) {
      const std::size_t n = std::char_traits<char>::length(token);
      if (i + n > format.size()) return false;
      for (std::size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(format[i + k])) != token[k]) return false;
      return true;
    };
    // The four-letter year has to be tried before the two-letter one, otherwise yyyy would match
    // yy twice and 2024 would come out as 2424. Characters that start no token are copied as they
    // are, so a single y stays a y.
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
  // Without a point, find returns npos and the whole format counts as the integer part. "0.00"
  // asks for at least one digit before the point and two after it; "00000" turns 42 into 00042.
  const std::size_t point = format.find('.');
  const std::string whole = format.substr(0, point);
  const int pad = static_cast<int>(std::count(whole.begin(), whole.end(), '0'));
  int decimals = 0;
  if (point != std::string::npos)
    for (std::size_t i = point + 1; i < format.size() && (format[i] == '0' || format[i] == '#'); ++i) ++decimals;
  // The digits are made from the absolute value, so that the zeros can be put in front before the
  // sign is added: -42 with "00000" gives -00042.
  QString text = QString::number(std::fabs(v), 'f', decimals);
  const qsizetype intLen = text.indexOf('.') < 0 ? text.size() : text.indexOf('.');
  if (intLen < pad) text.prepend(QString(pad - intLen, QChar('0')));
  // The sign depends on the rounded text. -0.001 with "0.00" rounds to 0.00 and gets no minus.
  if (v < 0 && text.toDouble() != 0) text.prepend('-');
  return text.toStdString();
}

// Fields the row set does not have are passed over, so a narrower set can still be written.
void SetText(TZEKClientDataSet& ds, const char* field, const std::string& value) {
  if (ds.HasField(field)) ds.FieldByName(field).SetAsString(value);
}
void SetInt(TZEKClientDataSet& ds, const char* field, int value) {
  if (ds.HasField(field)) ds.FieldByName(field).SetAsInteger(value);
}

// Fills what a user can edit, plus the type. The caller must have called Append or Edit first and
// must Post afterwards. The keys, ELEMENTNO among them, are left alone; AppendElementRow sets
// them.
void WriteFields(TZEKClientDataSet& ds, const TZEKFaceElement& e) {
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

// Lets mouseReleaseEvent tell a plain click from a drag, so that a click writes no row.
bool SameGeometry(const TZEKFaceElement& a, const TZEKFaceElement& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TZEKTicketFace::TZEKTicketFace(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the widget before painting with this attribute, so paintEvent has to cover
  // the whole area itself, which it does with the grey fill.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, move events arrive only while a button is down, and the cursor could not
  // change over elements and the handle.
  setMouseTracking(true);
}

TZEKTicketFace::~TZEKTicketFace() = default;

void TZEKTicketFace::SetDataSource(TZEKDataSource* source) {
  // Without this the previous source would go on repainting the face, and setting the same source
  // twice would connect it twice.
  if (FDataSource) disconnect(FDataSource, nullptr, this, nullptr);
  FDataSource = source;
  // The face on screen shows the current ticket-data row.
  if (source != nullptr) connect(source, &TZEKDataSource::DataChanged, this, [this](int) { update(); });
  update();
}

void TZEKTicketFace::SetInDesign(bool inDesign) {
  FInDesign = inDesign;
  // A drag does not outlive design mode: with None set, the next release returns before it writes
  // a row.
  if (!inDesign) FDrag = TDrag::None;
  update();
}

void TZEKTicketFace::SetScale(double scale) {
  // The lower bound also keeps the scale away from zero, by which mouseMoveEvent divides.
  FScale = std::clamp(scale, 0.1, 10.0);
  updateGeometry();
  resize(sizeHint());
  update();
}

QSize TZEKTicketFace::sizeHint() const {
  // Rounded up so that a part of a pixel at the edge is not cut off. A face 801 wide at scale 1.5
  // needs 1202 pixels, plus 20 for the two margins.
  return QSize(static_cast<int>(std::ceil(FFace.Width * FScale)) + 2 * kMargin,
               static_cast<int>(std::ceil(FFace.Height * FScale)) + 2 * kMargin);
}

QPoint TZEKTicketFace::FaceOrigin() const { return QPoint(kMargin, kMargin); }

// ---- reading ----

void TZEKTicketFace::UpdateFace() {
  // Both copies are cleared first. If there is no current face row, Loaded stays false, the widget
  // paints plain grey, and Print and RenderFace throw.
  FFace = TZEKFaceInfo();
  FBackground = QImage();
  TZEKClientDataSet* ds = OpenSet(FFaceSource);
  if (ds != nullptr && ds->RecNo() > 0) {
    const auto text = [&](const char* name) {
      return ds->HasField(name) ? ZEKTrim(ds->FieldByName(name).AsString()) : std::string();
    };
    // A missing number field reads as 0, as a missing text field reads as empty, so a set with
    // fewer fields still loads.
    const auto number = [&](const char* name) { return ds->HasField(name) ? IntOf(ds->FieldByName(name).Value()) : 0; };
    FFace.Loaded = true;
    FFace.NodeCode = text("NODECODE");
    FFace.ProductCode = text("PRODUCTCODE");
    FFace.TicketStyle = text("TICKETSTYLE");
    FFace.Width = number("TICKETWIDTH");
    FFace.Height = number("TICKETHEIGHT");
    FFace.SubQuantity = number("SUBQUANTITY");
    FFace.SubWidth = number("SUBWIDTH");
    FFace.SubAtLeft = FlagOf(text("SUBATLEFT"));
    FFace.PrinterName = text("PRINTNAME");
    FFace.BackPic = text("BACKPIC");
    if (!FFace.BackPic.empty()) FBackground = LoadZEKPicture(FFace.BackPic);
  }
  // The face size may have changed, so the layout is told and the widget takes its new size hint.
  updateGeometry();
  resize(sizeHint());
  update();
}

void TZEKTicketFace::UpdateElements() {
  // Rebuilds the list from the rows in row order, which is also the drawing order. Pointers
  // obtained from Find earlier are invalid after this.
  FElements.clear();
  if (TZEKClientDataSet* ds = OpenElements()) {
    const auto idx = [&](const char* name) { return ds->FieldIndex(name); };
    // The columns are looked up once rather than per row. A negative index marks a missing column,
    // which then reads as empty text or 0.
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
      // Caption and extra text keep their outer spaces, since a caption may be text to print.
      // ElementData and PictureName trim where they need a name.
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
      FElements.push_back(std::move(e));
    }
  }
  // A selection survives the reload if its element number still exists. The signal goes out in
  // either case, because the selected element's values may differ now.
  if (Find(FSelected) == nullptr) FSelected = -1;
  update();
  emit SelectionChanged();
}

TZEKClientDataSet* TZEKTicketFace::OpenElements() const { return OpenSet(FElementSource); }

// ---- drawing ----

std::string TZEKTicketFace::FormatValue(const TZEKValue& value, TZEKFieldType type, const std::string& format) {
  // Null prints as nothing, whatever the type. Formats apply to dates and numbers; other types
  // return their text and ignore the format.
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

// Finds the text of an element. A caption naming a field of the bound row gives that field's
// value. A known ticket field absent from the row gives nothing. Other captions are literal for
// code elements, so a TEQRCod captioned HELLO encodes HELLO, while a TEDBText with an unknown
// caption stays empty. isField reports whether the caption was taken as a field.
std::string TZEKTicketFace::ElementData(const TZEKFaceElement& e, bool& isField) const {
  isField = false;
  TZEKClientDataSet* ds = OpenSet(FDataSource);
  const std::string name = ZEKTrim(e.Caption);
  if (ds != nullptr && !name.empty() && ds->HasField(name)) {
    isField = true;
    if (ds->IsEmpty()) return std::string();
    TZEKField f = ds->FieldByName(name);
    // Bar and QR codes take the value without a format; the element's extra text is a format for
    // TEDBText alone.
    if (e.Type != "TEDBText") return FormatValue(f.Value(), f.DataType(), std::string());
    return FormatValue(f.Value(), f.DataType(), ZEKTrim(e.Extra).empty() ? RowFormat(name) : e.Extra);
  }
  isField = IsTicketDataField(name);
  return e.Type == "TEDBText" || isField ? std::string() : e.Caption;
}

void TZEKTicketFace::DrawElement(QPainter& p, double unit, const TZEKFaceElement& e, TDrawMode mode) const {
  const QRectF r(e.Left * unit, e.Top * unit, e.Width * unit, e.Height * unit);
  // An element without area draws nothing at all, not even its border or a placeholder.
  if (r.width() <= 0 || r.height() <= 0) return;
  const bool screen = mode == TDrawMode::Screen;
  // Stands in for content that is missing or cannot be drawn. It does nothing in print mode, so
  // such an element leaves blank space on the ticket.
  const auto placeholder = [&](const QString& text) {
    if (!screen) return;
    p.save();
    p.setPen(QPen(QColor(150, 150, 150), 0, Qt::DashLine));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(r);
    p.setPen(QColor(110, 110, 110));
    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
    p.restore();
  };

  QFont font(e.FontName.empty() ? QStringLiteral("SimSun") : ZEKQString(e.FontName));
  // The size is in points; the sign is dropped and 0 means 9.
  const double points = e.FontHeight != 0 ? std::abs(e.FontHeight) : 9;
  // A pixel size worked out from unit makes text scale with the face, whatever resolution the
  // device reports. 10 points at 300 dots per inch (unit 3) is 10 * 100 / 72 * 3 = 41.7, so 42
  // pixels. Qt does not accept a pixel size of 0, hence the minimum of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 100.0 / 72.0 * unit))));
  font.setBold(e.Bold);
  font.setItalic(e.Italic);
  font.setUnderline(e.Underline);
  p.setFont(font);
  p.setPen(Qt::black);

  if (e.Type == "TEText" || e.Type == "TEDBText") {
    bool isField = false;
    std::string text = e.Type == "TEText" ? e.Caption : ElementData(e, isField);
    // A field without a value shows its name in brackets on screen, so that it can be seen and
    // grabbed. In print it stays empty.
    if (e.Type == "TEDBText" && screen && text.empty()) text = "[" + ZEKTrim(e.Caption) + "]";
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, ZEKQString(text));
  } else if (e.Type == "TEBarcod") {
    bool isField = false;
    const std::string payload = ElementData(e, isField);
    if (payload.empty()) {
      placeholder(QStringLiteral("条形码"));
    } else {
      const TBars bars = Code128(payload);
      if (!bars.Error.empty()) {
        // On paper an unencodable code stops the drawing with an exception rather than giving a
        // ticket with a gap. The screen shows the reason in the element's place.
        if (!screen) throw EZEKTicketFaceError("Bar code element " + std::to_string(e.No) + ": " + bars.Error);
        placeholder(ZEKQString(bars.Error));
      } else {
        // The symbol is stretched to fill the element, with separate factors for width and height:
        // 200 symbol units in a box of 600 pixels make 3 pixels per unit. No quiet zone is added.
        const double sx = r.width() / bars.Size.width();
        const double sy = r.height() / bars.Size.height();
        p.save();
        // An outline would make each bar wider than its measure, so just the fill is drawn.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (const QRectF& b : bars.Rects)
          p.drawRect(QRectF(r.left() + b.x() * sx, r.top() + b.y() * sy, b.width() * sx, b.height() * sy));
        p.restore();
      }
    }
  } else if (e.Type == "TEQRCod") {
    bool isField = false;
    const std::string payload = ElementData(e, isField);
    if (payload.empty()) {
      placeholder(QStringLiteral("二维码"));
    } else {
      const TModules qr = QrCode(payload);
      if (!qr.Error.empty()) {
        if (!screen) throw EZEKTicketFaceError("QR code element " + std::to_string(e.No) + ": " + qr.Error);
        placeholder(ZEKQString(qr.Error));
      } else {
        // Square, centred, with a one-module quiet zone inside the element.
        const double side = std::min(r.width(), r.height());
        // The two extra modules are the quiet zone, one on each side. A code of 25 modules in a
        // square of 300 pixels gets 300 / 27 = 11.1 pixels per module, and the first module starts
        // 11.1 pixels in.
        const double module = side / (qr.Width + 2);
        const QPointF origin(r.left() + (r.width() - side) / 2 + module, r.top() + (r.height() - side) / 2 + module);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (int y = 0; y < qr.Width; ++y)
          for (int x = 0; x < qr.Width; ++x)
            if (qr.Dark[static_cast<std::size_t>(y * qr.Width + x)])
              p.drawRect(QRectF(origin.x() + x * module, origin.y() + y * module, module, module));
        p.restore();
      }
    }
  } else if (e.Type == "TEImage" || e.Type == "TSImage") {
    // The picture is stretched to the element without keeping its proportions. If it cannot be
    // loaded, the screen shows its name and print leaves the place empty.
    const std::string name = PictureName(e.Extra);
    const QImage picture = name.empty() ? QImage() : LoadZEKPicture(name);
    if (picture.isNull()) placeholder(name.empty() ? QStringLiteral("图片") : ZEKQString(name));
    else p.drawImage(r, picture);
  } else {
    placeholder(ZEKQString(e.Type));
  }

  // The border width is in hundredths of an inch too. The pen runs centred on the edge, so half
  // the border lies outside the element. It comes last and lies over the content.
  if (e.Border > 0) {
    p.save();
    p.setPen(QPen(Qt::black, e.Border * unit));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.restore();
  }
}

// Paints from the painter's origin, so callers translate first. Later layers cover earlier ones:
// background, cut lines, elements in list order, then the design frames. HitTest relies on the
// element order.
void TZEKTicketFace::Draw(QPainter& p, double unit, TDrawMode mode) const {
  const QRectF face(0, 0, FFace.Width * unit, FFace.Height * unit);
  p.fillRect(face, Qt::white);
  // In print the background picture appears only if FPrintBackground is set.
  if (!FBackground.isNull() && (mode == TDrawMode::Screen || FPrintBackground)) p.drawImage(face, FBackground);
  if (mode == TDrawMode::Screen) {
    // Stub cut lines; on the stock they are perforations, so they are not printed.
    p.save();
    p.setPen(QPen(QColor(120, 120, 120), 0, Qt::DashLine));
    for (int i = 1; i <= FFace.SubQuantity && FFace.SubWidth > 0; ++i) {
      // Stubs are counted from their own edge. With a width of 800 and two stubs of 150, the lines
      // are at 150 and 300 when the stubs are at the left, and at 650 and 500 otherwise. Lines on
      // or beyond the face's edge are left out.
      const int x = FFace.SubAtLeft ? i * FFace.SubWidth : FFace.Width - i * FFace.SubWidth;
      if (x > 0 && x < FFace.Width) p.drawLine(QPointF(x * unit, 0), QPointF(x * unit, face.height()));
    }
    p.restore();
  }
  for (const TZEKFaceElement& e : FElements) DrawElement(p, unit, e, mode);
  if (mode == TDrawMode::Screen && FInDesign) {
    p.save();
    p.setBrush(Qt::NoBrush);
    for (const TZEKFaceElement& e : FElements) {
      const QRectF r(e.Left * unit, e.Top * unit, e.Width * unit, e.Height * unit);
      if (e.No == FSelected) {
        // A pen of width 0 is one pixel wide at any scale, so the frames do not grow with the
        // zoom.
        p.setPen(QPen(QColor(0, 90, 220), 0));
        p.drawRect(r);
        p.fillRect(QRectF(r.right() - kHandle + 1, r.bottom() - kHandle + 1, kHandle, kHandle), QColor(0, 90, 220));
      } else {
        p.setPen(QPen(QColor(160, 160, 160), 0, Qt::DotLine));
        p.drawRect(r);
      }
    }
    p.restore();
  }
}

void TZEKTicketFace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(200, 200, 200));
  if (!FFace.Loaded) return;
  p.translate(FaceOrigin());
  // Set after the translation, so it is in face coordinates. It keeps elements that reach beyond
  // the face off the grey margin.
  p.setClipRect(QRectF(0, 0, FFace.Width * FScale, FFace.Height * FScale));
  try {
    Draw(p, FScale, TDrawMode::Screen);
  } catch (const std::exception&) {  // the screen shows placeholders; nothing should throw here
  }
}

QImage TZEKTicketFace::RenderFace(double dotsPerInch) const {
  // A face without area would give a null image, on which no painter can work.
  if (!FFace.Loaded || FFace.Width <= 0 || FFace.Height <= 0) throw EZEKTicketFaceError("No ticket face to draw");
  // At 200 dots per inch the unit is 2, so a face 800 wide becomes 1600 pixels. Drawing in print
  // mode means the image has no placeholders, cut lines or frames, and a bad code throws.
  const double unit = dotsPerInch / 100.0;
  QImage image(static_cast<int>(std::ceil(FFace.Width * unit)), static_cast<int>(std::ceil(FFace.Height * unit)),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  Draw(p, unit, TDrawMode::Print);
  return image;
}

// Sends one face as one job, its page size taken from the face in hundredths of an inch. If an
// element throws while it is drawn, Finish is not reached.
std::string TZEKTicketFace::Print() {
  if (!FFace.Loaded) throw EZEKTicketFaceError("No ticket face to print");
  TZEKPrintJob job(FFace.PrinterName, FFace.Width, FFace.Height, TZEKPageUnit::Inch100,
                   "票面 " + FFace.ProductCode + " " + FFace.TicketStyle);
  Draw(job.Painter(), job.DotsPerInch() / 100.0, TDrawMode::Print);
  return job.Finish();
}

// ---- design ----

TZEKFaceElement* TZEKTicketFace::Find(int elementNo) {
  // The pointer goes into the vector, so it holds only until FElements next grows, shrinks or is
  // reloaded.
  for (TZEKFaceElement& e : FElements)
    if (e.No == elementNo) return &e;
  return nullptr;
}

void TZEKTicketFace::SelectElement(int elementNo) {
  // A number that is not in the list clears the selection; mousePressEvent uses this when a click
  // hits nothing.
  const int wanted = Find(elementNo) != nullptr ? elementNo : -1;
  if (wanted == FSelected) return;
  FSelected = wanted;
  update();
  emit SelectionChanged();
}

// Gives the element's place in widget pixels, margin and scale included, to compare with mouse
// positions. An unknown number gives an empty rectangle.
QRect TZEKTicketFace::ElementRect(int elementNo) const {
  for (const TZEKFaceElement& e : FElements) {
    if (e.No != elementNo) continue;
    const QPoint o = FaceOrigin();
    return QRectF(o.x() + e.Left * FScale, o.y() + e.Top * FScale, e.Width * FScale, e.Height * FScale).toRect();
  }
  return {};
}

// Guards each change to the element rows. Once it has passed, OpenElements is not null, and the
// callers dereference it without a further test.
void TZEKTicketFace::CheckFaceRow() const {
  if (!FFace.Loaded) throw EZEKTicketFaceError("No ticket face is shown");
  TZEKClientDataSet* face = OpenSet(FFaceSource);
  if (face == nullptr || face->RecNo() <= 0) throw EZEKTicketFaceError("The ticket face rows are not open");
  const auto text = [&](const char* name) {
    return face->HasField(name) ? ZEKTrim(face->FieldByName(name).AsString()) : std::string();
  };
  // The element rows follow the current face row: it must be the face on the screen.
  if (text("PRODUCTCODE") != FFace.ProductCode || text("TICKETSTYLE") != FFace.TicketStyle)
    throw EZEKTicketFaceError("The current face row is not the face shown");
  if (OpenElements() == nullptr) throw EZEKTicketFaceError("The element rows are not open");
}

int TZEKTicketFace::NextElementNo() const {
  // The highest number plus one, over both the list and the rows, as the list may lag behind the
  // rows. Numbers 1, 2 and 5 give 6: gaps are not filled. With no elements the result is 1.
  int top = 0;
  for (const TZEKFaceElement& e : FElements) top = std::max(top, e.No);
  if (TZEKClientDataSet* ds = OpenElements()) {
    const int f = ds->FieldIndex("ELEMENTNO");
    if (f >= 0)
      for (int r = 0; r < ds->RecordCount(); ++r) top = std::max(top, IntOf(ds->RowValue(r, f)));
  }
  return top + 1;
}

// Adds the element to the current face, replacing the number it came with. The row is posted
// before the list changes, so a refused row leaves list and selection as they were. The new
// element becomes the selected one.
void TZEKTicketFace::AppendElementRow(TZEKFaceElement e) {
  CheckFaceRow();
  TZEKClientDataSet& ds = *OpenElements();
  e.No = NextElementNo();
  ds.Append();
  try {
    SetText(ds, "NODECODE", FFace.NodeCode);
    SetText(ds, "PRODUCTCODE", FFace.ProductCode);
    SetText(ds, "TICKETSTYLE", FFace.TicketStyle);
    SetInt(ds, "ELEMENTNO", e.No);
    WriteFields(ds, e);
    ds.Post();
  } catch (...) {
    // Drops the half-filled row, so that the set is not left in the middle of an append when the
    // caller sees the exception.
    ds.Cancel();
    throw;
  }
  FElements.push_back(e);
  FSelected = e.No;
  update();
  emit ElementsChanged();
  emit SelectionChanged();
}

// Writes just the row and leaves FElements to the caller. Locate makes the element's row the
// current one.
void TZEKTicketFace::WriteElement(const TZEKFaceElement& e) {
  CheckFaceRow();
  TZEKClientDataSet& ds = *OpenElements();
  // The number alone identifies the row because the element rows are those of the current face,
  // which CheckFaceRow has just compared with the one shown.
  if (!ds.Locate("ELEMENTNO", TZEKValue::Int(e.No)))
    throw EZEKTicketFaceError("Element " + std::to_string(e.No) + " is no longer among the element rows");
  ds.Edit();
  try {
    WriteFields(ds, e);
    ds.Post();
  } catch (...) {
    ds.Cancel();
    throw;
  }
}

void TZEKTicketFace::InsertElement(const std::string& kind) {
  if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds))
    throw EZEKTicketFaceError("Unknown element kind " + kind);
  // Starting values in hundredths of an inch: a text of 150 by 30 is 1.5 by 0.3 inches. The field
  // kinds start with a known ticket field name, so the codes show a placeholder, not a code of the
  // name, until a row supplies the value.
  TZEKFaceElement e;
  e.Type = kind;
  e.FontName = "宋体";
  e.FontHeight = 10;
  e.Left = 10;
  e.Top = 10;
  if (kind == "TEText") { e.Caption = "文字"; e.Width = 150; e.Height = 30; }
  else if (kind == "TEDBText") { e.Caption = "FULLSEATNAME"; e.Width = 250; e.Height = 30; }
  else if (kind == "TEBarcod") { e.Caption = "BARCODE"; e.Width = 250; e.Height = 60; }
  else if (kind == "TEQRCod") { e.Caption = "QRCODE"; e.Width = 100; e.Height = 100; }
  else { e.Width = 120; e.Height = 100; }
  AppendElementRow(std::move(e));
}

bool TZEKTicketFace::ModifyElement() {
  TZEKFaceElement* e = Find(FSelected);
  if (e == nullptr) return false;
  // The names of the bound row fill the dialog's caption list. Without a bound set the list is
  // empty, and the caption can still be typed.
  std::vector<std::string> fields;
  if (TZEKClientDataSet* rows = OpenSet(FDataSource))
    for (int i = 0; i < rows->FieldCount(); ++i) fields.push_back(rows->FieldDef(i).Name);
  TZEKTicketElementDialog dialog(*e, fields, this);
  if (TZEKClientDataSet* rows = OpenElements()) {
    // Gives a column's size for the dialog's length check. 0 means no limit: the column is
    // missing, is a memo or does not hold text.
    const auto limit = [&](const char* name) {
      const int f = rows->FieldIndex(name);
      if (f < 0) return 0;
      const TZEKFieldDef& def = rows->FieldDef(f);
      return def.IsText() && def.Type != TZEKFieldType::Memo ? def.Size : 0;
    };
    dialog.SetTextLimits(limit("CAPTION"), limit("FONTNAME"), limit("EXTRASTRING"));
  }
  if (TZEKModalRunner::Run(dialog) != QDialog::Accepted) return false;
  TZEKFaceElement changed = dialog.Element();
  // The row is written before the list. If it is refused, the exception leaves the drawn element
  // unchanged.
  WriteElement(changed);
  *Find(changed.No) = changed;
  update();
  emit ElementsChanged();
  return true;
}

void TZEKTicketFace::DeleteElement() {
  if (Find(FSelected) == nullptr) return;
  CheckFaceRow();
  TZEKClientDataSet& ds = *OpenElements();
  // A row that has already gone is no error; the element is then just removed from the drawing.
  if (ds.Locate("ELEMENTNO", TZEKValue::Int(FSelected))) ds.Delete();
  FElements.erase(std::remove_if(FElements.begin(), FElements.end(), [&](const TZEKFaceElement& x) { return x.No == FSelected; }),
                  FElements.end());
  // Reset after the erase, whose test still compares with the selected number.
  FSelected = -1;
  update();
  emit ElementsChanged();
  emit SelectionChanged();
}

void TZEKTicketFace::CopyElement() {
  // The clipboard holds a copy by value, so it outlasts changes to the element and its deletion.
  // UpdateFace does not clear it, so an element can be pasted onto another face. With nothing
  // selected the previous copy stays.
  if (const TZEKFaceElement* e = Find(FSelected)) FClipboard = *e;
}

void TZEKTicketFace::CutElement() {
  if (Find(FSelected) == nullptr) return;
  // Copying has to come first, since deleting clears the selection. If the deletion throws, the
  // element remains and the copy is kept.
  CopyElement();
  DeleteElement();
}

void TZEKTicketFace::PasteElement() {
  if (!FClipboard) return;
  TZEKFaceElement e = *FClipboard;
  // Pasted over its original it would hide: move it a little.
  const bool covered = std::any_of(FElements.begin(), FElements.end(),
                                   [&](const TZEKFaceElement& x) { return x.Left == e.Left && x.Top == e.Top; });
  if (covered) {
    // Ten units are a tenth of an inch: a copy of an element at 50, 80 lands at 60, 90. Only an
    // identical upper left corner counts as covered.
    e.Left += 10;
    e.Top += 10;
  }
  AppendElementRow(std::move(e));
}

// ---- mouse ----

int TZEKTicketFace::HitTest(const QPoint& point, bool& onHandle) const {
  // The selected element's handle is tested first, so it can be gripped even where another element
  // lies over it. After that the list is searched backwards: the element drawn last is on top and
  // wins. The handle's hit area is slightly larger than the painted square.
  onHandle = false;
  if (FSelected >= 0) {
    const QRect r = ElementRect(FSelected);
    if (QRect(r.right() - kHandle, r.bottom() - kHandle, kHandle + 2, kHandle + 2).contains(point)) {
      onHandle = true;
      return FSelected;
    }
  }
  for (auto it = FElements.rbegin(); it != FElements.rend(); ++it)
    if (ElementRect(it->No).contains(point)) return it->No;
  return -1;
}

void TZEKTicketFace::mousePressEvent(QMouseEvent* event) {
  if (!FInDesign || event->button() != Qt::LeftButton) return;
  bool onHandle = false;
  const int hit = HitTest(event->position().toPoint(), onHandle);
  SelectElement(hit);
  if (hit < 0) return;
  FDrag = onHandle ? TDrag::Resize : TDrag::Move;
  FDragFrom = event->position().toPoint();
  // The copy is the fixed base of the whole drag. Each move is computed from it, so rounding does
  // not add up, and mouseReleaseEvent uses it to compare and to restore.
  FDragStart = *Find(hit);
}

void TZEKTicketFace::mouseMoveEvent(QMouseEvent* event) {
  // With no drag running, moving the mouse only sets the cursor: resize over the handle, move over
  // an element, arrow elsewhere and outside design mode.
  if (FDrag == TDrag::None) {
    bool onHandle = false;
    const int hit = FInDesign ? HitTest(event->position().toPoint(), onHandle) : -1;
    setCursor(onHandle ? Qt::SizeFDiagCursor : hit >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
    return;
  }
  TZEKFaceElement* e = Find(FDragStart.No);
  if (e == nullptr) return;
  const QPoint d = event->position().toPoint() - FDragFrom;
  // Screen pixels become hundredths of an inch: 30 pixels at scale 1.5 are 20 units.
  const int dx = static_cast<int>(std::lround(d.x() / FScale));
  const int dy = static_cast<int>(std::lround(d.y() / FScale));
  if (FDrag == TDrag::Move) {
    // Only the list changes during the drag; the row is written on release. Dragging stops at the
    // left and upper edges, while the right and lower ones set no bound.
    e->Left = std::max(0, FDragStart.Left + dx);
    e->Top = std::max(0, FDragStart.Top + dy);
  } else {
    // The minimum size keeps the element visible, since DrawElement skips one without area.
    e->Width = std::max(5, FDragStart.Width + dx);
    e->Height = std::max(5, FDragStart.Height + dy);
  }
  update();
}

void TZEKTicketFace::mouseReleaseEvent(QMouseEvent* event) {
  if (FDrag == TDrag::None || event->button() != Qt::LeftButton) return;
  // Takes in the final position. It must run before FDrag is reset, or it would merely set the
  // cursor. The reset in turn comes before the write, so that an exception does not leave a drag
  // running.
  mouseMoveEvent(event);
  FDrag = TDrag::None;
  TZEKFaceElement* e = Find(FDragStart.No);
  if (e == nullptr || SameGeometry(*e, FDragStart)) return;
  try {
    WriteElement(*e);
  } catch (...) {
    *e = FDragStart;  // the row keeps its place, so does the drawing
    update();
    throw;
  }
  emit ElementsChanged();
}

// ---------------------------------------------------------------------------------------------

TZEKTicketElementDialog::TZEKTicketElementDialog(const TZEKFaceElement& element,
                                                 const std::vector<std::string>& fieldNames, QWidget* parent)
    : QDialog(parent), FElement(element) {
  // The dialog edits widgets filled from its own copy of the element; the caller's element is not
  // touched, and the result is fetched with Element.
  setWindowTitle(QStringLiteral("票面元素"));
  auto* form = new QFormLayout(this);
  const auto spin = [&](int value, int lo, int hi) {
    auto* s = new QSpinBox(this);
    // The range has to be set before the value: a spin box forces values into its current range,
    // which is 0 to 99 at first.
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
  };
  FCaption = new QComboBox(this);
  FCaption->setEditable(true);
  if (IsDataKind(element.Type))
    for (const std::string& f : fieldNames) FCaption->addItem(ZEKQString(f));
  // Set after the items, because the first item added to an empty combo box becomes the current
  // one and would replace the caption.
  FCaption->setCurrentText(ZEKQString(element.Caption));
  FFontName = new QLineEdit(ZEKQString(element.FontName), this);
  // Negative heights are allowed; DrawElement uses the absolute value.
  FFontHeight = spin(element.FontHeight, -200, 200);
  FBold = new QCheckBox(QStringLiteral("粗体"), this);
  FBold->setChecked(element.Bold);
  FItalic = new QCheckBox(QStringLiteral("斜体"), this);
  FItalic->setChecked(element.Italic);
  FUnderline = new QCheckBox(QStringLiteral("下划线"), this);
  FUnderline->setChecked(element.Underline);
  FBorder = spin(element.Border, 0, 100);
  // Position can be negative here, unlike in a drag. The bounds are those of a signed 16-bit
  // number.
  FLeft = spin(element.Left, -32768, 32767);
  FTop = spin(element.Top, -32768, 32767);
  FWidth = spin(element.Width, 0, 32767);
  FHeight = spin(element.Height, 0, 32767);
  FExtra = new QLineEdit(ZEKQString(element.Extra), this);
  form->addRow(IsDataKind(element.Type) ? QStringLiteral("字段") : QStringLiteral("内容"), FCaption);
  form->addRow(QStringLiteral("字体"), FFontName);
  form->addRow(QStringLiteral("字号"), FFontHeight);
  form->addRow(QString(), FBold);
  form->addRow(QString(), FItalic);
  form->addRow(QString(), FUnderline);
  form->addRow(QStringLiteral("边框"), FBorder);
  form->addRow(QStringLiteral("左(0.01')"), FLeft);
  form->addRow(QStringLiteral("上(0.01')"), FTop);
  form->addRow(QStringLiteral("宽(0.01')"), FWidth);
  form->addRow(QStringLiteral("高(0.01')"), FHeight);
  form->addRow(QStringLiteral("附加"), FExtra);
  auto* buttons = new QDialogButtonBox(this);
  FOk = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  // accept is virtual, so this connection reaches the dialog's own version with its length check.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  // Connected last, so filling the fields above does not trigger the check.
  connect(FCaption, &QComboBox::currentTextChanged, this, [this] { UpdateOk(); });
  connect(FFontName, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(FExtra, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
}

// The limits count cp936 bytes, not characters, and 0 or less means no limit. Checks at once, as
// the texts already in the dialog may be too long.
void TZEKTicketElementDialog::SetTextLimits(int captionBytes, int fontNameBytes, int extraBytes) {
  FCaptionLimit = captionBytes;
  FFontNameLimit = fontNameBytes;
  FExtraLimit = extraBytes;
  UpdateOk();
}

bool TZEKTicketElementDialog::TextsFit() const {
  // The element row refuses what it cannot hold; better to say so before the dialog closes.
  const auto fits = [](const QString& text, int limit) {
    try {
      // A Chinese character takes two bytes in cp936 and an ASCII one takes one, so "票面A" needs 5
      // and does not fit a limit of 4. The length is computed before the limit is looked at: text
      // that cp936 cannot encode is refused even without a limit.
      const std::size_t bytes = ZEKCp936Length(text.toStdString());
      return limit <= 0 || bytes <= static_cast<std::size_t>(limit);
    } catch (const ECp936Error&) {
      return false;
    }
  };
  return fits(FCaption->currentText(), FCaptionLimit) && fits(FFontName->text().trimmed(), FFontNameLimit) &&
         fits(FExtra->text(), FExtraLimit);
}

void TZEKTicketElementDialog::UpdateOk() {
  if (FOk != nullptr) FOk->setEnabled(TextsFit());
}

void TZEKTicketElementDialog::accept() {
  // Checked again here, since accept can be called without a click on the button. The dialog then
  // simply stays open.
  if (!TextsFit()) return;
  QDialog::accept();
}

TZEKFaceElement TZEKTicketElementDialog::Element() const {
  // Starting from the original keeps the number and type, which have no input here. ModifyElement
  // needs the number to find the row again.
  TZEKFaceElement e = FElement;
  e.Caption = FCaption->currentText().toStdString();
  // Trimmed just as TextsFit measures it, while caption and extra text keep their spaces in both
  // places.
  e.FontName = FFontName->text().trimmed().toStdString();
  e.FontHeight = FFontHeight->value();
  e.Bold = FBold->isChecked();
  e.Italic = FItalic->isChecked();
  e.Underline = FUnderline->isChecked();
  e.Border = FBorder->value();
  e.Left = FLeft->value();
  e.Top = FTop->value();
  e.Width = FWidth->value();
  e.Height = FHeight->value();
  e.Extra = FExtra->text().toStdString();
  return e;
}

}  // namespace zek
