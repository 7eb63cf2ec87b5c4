#pragma once
// The layout of a ticket face as its rows hold it: the face row (size in 0.01-inch units,
// stubs, printer, background picture) and its element rows; and what an element shows for
// a ticket-data row. No widget and no printer: the painter (ZEKTicketFacePainter.h) draws a
// layout, the designer widget (ZEKTicketFace.h) edits one.
//
// Element kinds and what they show:
// - "TEText": CAPTION.
// - "TEDBText": the formatted value of the ticket-data field named by CAPTION; EXTRASTRING,
//   when set, is its format ("00000", "0.00", "yyyy-mm-dd hh:nn"); without it a field is shown
//   as the ticket row shows it (TICKETSERIAL as five digits).
// - "TEBarcod" (Code 128) and "TEQRCod" (QR code): the value of the ticket-data field named
//   by CAPTION, or CAPTION itself when it names no ticket-data field (nothing when it names
//   one that the bound row lacks).
// - "TEImage", "TSImage": the picture of images/ named by the last "|" part of EXTRASTRING
//   (all of it without "|"), stretched over the element.
// Fonts: FONTNAME, FONTHEIGHT in points, the "Y" flags FONTBOLD, FONTITALIC, FONTUNDERLINE;
// BORDER > 0 frames the element with a line BORDER hundredths of an inch wide.
#include <QImage>

#include <stdexcept>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"

namespace zek {

// No face to print or design, an element that cannot be drawn for printing (a bar code of
// text that the symbology cannot carry), a face row that is not the one shown.
class EZEKTicketFaceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TZEKFaceElement {
  int No = 0;
  std::string Type;
  std::string Caption;
  std::string FontName;
  int FontHeight = 9;
  bool Bold = false;
  bool Underline = false;
  bool Italic = false;
  int Border = 0;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  std::string Extra;
};

struct TZEKFaceInfo {
  bool Loaded = false;
  std::string NodeCode;
  std::string ProductCode;
  std::string TicketStyle;
  int Width = 0;   // 0.01 inch
  int Height = 0;
  int SubQuantity = 0;
  int SubWidth = 0;
  bool SubAtLeft = false;
  std::string PrinterName;
  std::string BackPic;
};

struct TZEKTicketFaceLayout {
  TZEKFaceInfo Face;
  std::vector<TZEKFaceElement> Elements;
  QImage Background;  // the face's BACKPIC from images/; null when none

  // The current row of the face rows (no face when there is none) and its picture.
  void ReadFace(TZEKClientDataSet* faceRows);
  // Every element row, in row order (none when there are no rows).
  void ReadElements(TZEKClientDataSet* elementRows);

  TZEKFaceElement* Find(int elementNo);
  const TZEKFaceElement* Find(int elementNo) const;
};

// The element kinds a face knows, in the order a designer offers them.
const std::vector<std::string>& TicketFaceElementKinds();
bool IsTicketFaceElementKind(const std::string& kind);
// Kinds whose CAPTION names a ticket-data field.
bool IsTicketFaceDataKind(const std::string& kind);
// The picture name of an image element: the last "|" part of its extra text.
std::string TicketFacePictureName(const std::string& extra);
// The label of a ticket-data row's field ("条形码" for BARCODE); empty for a field without
// one or not of the row.
std::string TicketDataFieldLabel(const std::string& field);

// The text a ticket-data field shows on a face.
std::string FormatTicketFaceValue(const TZEKValue& value, TZEKFieldType type, const std::string& format);
// What an element shows for the current ticket row (none: null); isField tells whether its
// CAPTION names a ticket-data field.
std::string TicketFaceElementData(const TZEKFaceElement& element, TZEKClientDataSet* ticketRows, bool& isField);

// Writes the element's fields (not its keys) into the current row of the element rows.
void WriteTicketFaceElement(TZEKClientDataSet& elementRows, const TZEKFaceElement& element);
// Writes the keys of a new element row: the face's node, product and style, and the number.
void WriteTicketFaceElementKeys(TZEKClientDataSet& elementRows, const TZEKFaceInfo& face, int elementNo);

}  // namespace zek
