/*
 * Paints a ticket face, its background and its elements through a QPainter, for the screen, an
 * image or a printer. Positions and sizes are hundredths of an inch, and the caller's unit, device
 * pixels per hundredth, scales them. Draw lays down the background and then hands each element to
 * DrawElement, which fetches its data from the ticket rows and encodes bar and QR codes through
 * the helpers here. The mode decides what a fault does: on screen a grey placeholder stands in,
 * while in print a code that cannot be encoded throws.
 */
#include "zek/domain/ticketface/ZEKTicketFacePainter.h"

#include "bound_values.h"
#include "zek/foundation/qxText.h"
#include "zek/support/pictures.h"
#include "zek/support/printer.h"

#include <QPainter>

#include <qrencode.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zek {

namespace {


// Bars of a Code 128 symbol in symbol units (zint's vector output), or the reason it failed.
struct TBars {
  std::vector<QRectF> Rects;
  QSizeF Size;
  // Empty on success; test it before dividing by Size, which stays an invalid QSizeF on failure.
  std::string Error;
};

// The symbol belongs to the unique_ptr, so each return frees it; the rectangles are therefore
// copied into the result.
TBars Code128(const std::string& data) {
  TBars out;
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
  if (!sym) {
    out.Error = "no memory for the bar code";
    return out;
  }
  sym->symbology = BARCODE_CODE128;
  // The data is taken as UTF-8, so text outside Code 128's character set comes back as an error.
  sym->input_mode = UNICODE_MODE;
  sym->show_hrt = 0;
  int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  // Codes below ZINT_ERROR are warnings with a usable symbol, so the vector step still runs after
  // them.
  if (rc < ZINT_ERROR) rc = ZBarcode_Buffer_Vector(sym.get(), 0);
  if (rc >= ZINT_ERROR || sym->vector == nullptr) {
    out.Error = sym->errtxt[0] != 0 ? std::string(sym->errtxt) : "bar code " + std::to_string(rc);
    return out;
  }
  out.Size = QSizeF(sym->vector->width, sym->vector->height);
  for (const zint_vector_rect* r = sym->vector->rectangles; r != nullptr; r = r->next)
    out.Rects.emplace_back(r->x, r->y, r->width, r->height);
  return out;
}

// Modules of a QR code (row-major, true = dark), or the reason it failed.
struct TModules {
  int Width = 0;
  std::vector<bool> Dark;
  std::string Error;
};

// Version 0 lets the library choose the smallest symbol that holds the text at level M.
TModules QrCode(const std::string& data) {
  TModules out;
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(data.c_str(), 0, QR_ECLEVEL_M), QRcode_free);
  if (!code) {
    out.Error = "the text does not fit a QR code";
    return out;
  }
  out.Width = code->width;
  const std::size_t n = static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width);
  out.Dark.resize(n);
  // The lowest bit of a module byte is its colour; the higher bits mark what the module is used
  // for.
  for (std::size_t i = 0; i < n; ++i) out.Dark[i] = (code->data[i] & 1) != 0;
  return out;
}

}  // namespace

TZEKTicketFacePainter::TZEKTicketFacePainter(const TZEKTicketFaceLayout& layout, TZEKClientDataSet* ticketRows)
    : FLayout(layout), FTicketRows(ticketRows) {}

// Font and pen are set anew for each element and stay on the painter afterwards; the branches that
// need other pens save and restore it.
void TZEKTicketFacePainter::DrawElement(QPainter& p, double unit, const TZEKFaceElement& e, TZEKFaceDrawMode mode) const {
  const QRectF r(e.Left * unit, e.Top * unit, e.Width * unit, e.Height * unit);
  // An element without area is skipped whole, border included, before its data is read.
  if (r.width() <= 0 || r.height() <= 0) return;
  const bool screen = mode == TZEKFaceDrawMode::Screen;
  // Does nothing in print, so an empty code or a picture that does not load leaves its place blank
  // on the ticket.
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
  // The sign of the height is ignored, and 0 stands for 9 points.
  const double points = e.FontHeight != 0 ? std::abs(e.FontHeight) : 9;
  // A pixel size follows unit rather than the device's own resolution. At 300 dpi unit is 3, so 9
  // points give 9 * 100 / 72 * 3 = 37.5, rounded to 38.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * 100.0 / 72.0 * unit))));
  font.setBold(e.Bold);
  font.setItalic(e.Italic);
  font.setUnderline(e.Underline);
  p.setFont(font);
  p.setPen(Qt::black);

  if (e.Type == "TEText" || e.Type == "TEDBText") {
    bool isField = false;
    std::string text = e.Type == "TEText" ? e.Caption : TicketFaceElementData(e, FTicketRows, isField);
    if (e.Type == "TEDBText" && screen && text.empty()) text = "[" + ZEKTrim(e.Caption) + "]";
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, ZEKQString(text));
  } else if (e.Type == "TEBarcod") {
    bool isField = false;
    const std::string payload = TicketFaceElementData(e, FTicketRows, isField);
    if (payload.empty()) {
      placeholder(QStringLiteral("条形码"));
    } else {
      const TBars bars = Code128(payload);
      if (!bars.Error.empty()) {
        // Throwing leaves Print before it reaches Finish.
        if (!screen) throw EZEKTicketFaceError("Bar code element " + std::to_string(e.No) + ": " + bars.Error);
        placeholder(ZEKQString(bars.Error));
      } else {
        // The two scales are independent, so the bars fill the element whatever its proportions:
        // 200 symbol units in 400 pixels give sx = 2.
        const double sx = r.width() / bars.Size.width();
        const double sy = r.height() / bars.Size.height();
        p.save();
        // An outline would widen each bar and narrow the gaps.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (const QRectF& b : bars.Rects)
          p.drawRect(QRectF(r.left() + b.x() * sx, r.top() + b.y() * sy, b.width() * sx, b.height() * sy));
        p.restore();
      }
    }
  } else if (e.Type == "TEQRCod") {
    bool isField = false;
    const std::string payload = TicketFaceElementData(e, FTicketRows, isField);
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
        // The 2 counts the quiet modules on both sides: 21 modules in a side of 230 pixels are 230
        // / 23 = 10 pixels each.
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
    const std::string name = TicketFacePictureName(e.Extra);
    const QImage picture = name.empty() ? QImage() : LoadZEKPicture(name);
    if (picture.isNull()) placeholder(name.empty() ? QStringLiteral("图片") : ZEKQString(name));
    else p.drawImage(r, picture);
  } else {
    // An unknown type shows its name on screen and nothing in print, but still gets its border.
    placeholder(ZEKQString(e.Type));
  }

  // Drawn after the content so that it stays on top; the pen is centred on the edge, so half its
  // width falls outside the element.
  if (e.Border > 0) {
    p.save();
    p.setPen(QPen(Qt::black, e.Border * unit));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.restore();
  }
}

// Later steps cover earlier ones: white, background, cut lines, elements in layout order, then the
// designer's marks.
void TZEKTicketFacePainter::Draw(QPainter& p, double unit, TZEKFaceDrawMode mode, const TZEKFaceDesignMarks* marks) const {
  const TZEKFaceInfo& face = FLayout.Face;
  const QRectF area(0, 0, face.Width * unit, face.Height * unit);
  p.fillRect(area, Qt::white);
  if (!FLayout.Background.isNull() && (mode == TZEKFaceDrawMode::Screen || FPrintBackground))
    p.drawImage(area, FLayout.Background);
  if (mode == TZEKFaceDrawMode::Screen) {
    // Stub cut lines; on the stock they are perforations, so they are not printed.
    p.save();
    p.setPen(QPen(QColor(120, 120, 120), 0, Qt::DashLine));
    for (int i = 1; i <= face.SubQuantity && face.SubWidth > 0; ++i) {
      // With Width 800, SubWidth 100 and two stubs the lines fall at 100 and 200 on the left, or
      // at 700 and 600 on the right.
      const int x = face.SubAtLeft ? i * face.SubWidth : face.Width - i * face.SubWidth;
      if (x > 0 && x < face.Width) p.drawLine(QPointF(x * unit, 0), QPointF(x * unit, area.height()));
    }
    p.restore();
  }
  for (const TZEKFaceElement& e : FLayout.Elements) DrawElement(p, unit, e, mode);
  if (mode == TZEKFaceDrawMode::Screen && marks != nullptr) {
    // In device pixels and not scaled by unit, so the handle keeps its size at every zoom.
    const int handle = marks->HandleSize;
    p.save();
    p.setBrush(Qt::NoBrush);
    for (const TZEKFaceElement& e : FLayout.Elements) {
      const QRectF r(e.Left * unit, e.Top * unit, e.Width * unit, e.Height * unit);
      if (e.No == marks->Selected) {
        p.setPen(QPen(QColor(0, 90, 220), 0));
        p.drawRect(r);
        p.fillRect(QRectF(r.right() - handle + 1, r.bottom() - handle + 1, handle, handle), QColor(0, 90, 220));
      } else {
        p.setPen(QPen(QColor(160, 160, 160), 0, Qt::DotLine));
        p.drawRect(r);
      }
    }
    p.restore();
  }
}

// Uses print mode, so the image has no placeholders or cut lines, and a code that cannot be
// encoded throws.
QImage TZEKTicketFacePainter::Render(double dotsPerInch) const {
  const TZEKFaceInfo& face = FLayout.Face;
  if (!face.Loaded || face.Width <= 0 || face.Height <= 0) throw EZEKTicketFaceError("No ticket face to draw");
  const double unit = dotsPerInch / 100.0;
  // Rounded up so that no part of a pixel is cut off: a width of 313 at 150 dpi is 469.5, which
  // makes 470.
  QImage image(static_cast<int>(std::ceil(face.Width * unit)), static_cast<int>(std::ceil(face.Height * unit)),
               QImage::Format_RGB32);
  // A new QImage is uninitialised, and Draw's own fill ends at the unrounded size.
  image.fill(Qt::white);
  QPainter p(&image);
  Draw(p, unit, TZEKFaceDrawMode::Print);
  return image;
}

std::string TZEKTicketFacePainter::Print() const {
  const TZEKFaceInfo& face = FLayout.Face;
  if (!face.Loaded) throw EZEKTicketFaceError("No ticket face to print");
  // The page takes the face's own size, in the same hundredths of an inch as the elements.
  TZEKPrintJob job(face.PrinterName, face.Width, face.Height, TZEKPageUnit::Inch100,
                   "票面 " + face.ProductCode + " " + face.TicketStyle);
  Draw(job.Painter(), job.DotsPerInch() / 100.0, TZEKFaceDrawMode::Print);
  return job.Finish();
}

std::string PrintTicketFace(TZEKClientDataSet& faceRows, TZEKClientDataSet& elementRows, TZEKClientDataSet* ticketRows,
                            bool printBackground) {
  TZEKTicketFaceLayout layout;
  // A set that is not active is passed as null; Print then refuses a layout whose face is not
  // loaded.
  layout.ReadFace(faceRows.Active() ? &faceRows : nullptr);
  layout.ReadElements(elementRows.Active() ? &elementRows : nullptr);
  TZEKTicketFacePainter painter(layout, ticketRows != nullptr && ticketRows->Active() ? ticketRows : nullptr);
  painter.SetPrintBackground(printBackground);
  return painter.Print();
}

}  // namespace zek
