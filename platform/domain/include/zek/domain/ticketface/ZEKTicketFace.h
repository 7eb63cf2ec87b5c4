#pragma once
// TZEKTicketFace, the designer widget: shows a ticket face to scale (0.01-inch units) from
// its face row and element rows, filled from the current ticket-data row, prints it, and in
// design mode lets the user place and edit the elements, writing every change back to the
// element rows.
//
// The face layout and what each element kind shows are in ZEKTicketFaceLayout.h; the
// drawing is TZEKTicketFacePainter's (ZEKTicketFacePainter.h), which also prints without
// a widget.
//
// Stub cut lines and the design marks are drawn on the screen only (the ticket stock is
// perforated); the background picture is printed unless PrintBackground is switched off.
//
// The drawing is rebuilt only by UpdateFace and UpdateElements (and by the control's own
// edits); Print reads the current ticket-data row when it prints.
#include "zek/domain/ticketface/ZEKTicketFaceLayout.h"
#include "zek/ui/ZEKDataSource.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace zek {

class TZEKTicketFace : public QWidget {
  Q_OBJECT

public:
  explicit TZEKTicketFace(QWidget* parent = nullptr);
  ~TZEKTicketFace() override;

  // ---- data sources (not owned) ----
  TZEKDataSource* FaceSource() const { return FFaceSource; }
  void SetFaceSource(TZEKDataSource* source) { FFaceSource = source; }
  TZEKDataSource* ElementSource() const { return FElementSource; }
  void SetElementSource(TZEKDataSource* source) { FElementSource = source; }
  TZEKDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TZEKDataSource* source);

  bool InDesign() const { return FInDesign; }
  void SetInDesign(bool inDesign);

  // Whether Print draws the background picture (the ticket stock may carry it already).
  bool PrintBackground() const { return FPrintBackground; }
  void SetPrintBackground(bool on) { FPrintBackground = on; }

  // ---- drawing ----
  void UpdateFace();      // reads the current face row
  void UpdateElements();  // reads the element rows
  void Refresh() { update(); }  // repaints with the current ticket-data row
  // Prints the face with the current ticket-data row on the face's printer (as the face row
  // names it now, when the current row is the face shown): one page of the face's size, no
  // dialog. Throws EZEKPrinterError for an unknown printer or a failed job,
  // EZEKTicketFaceError when there is no face. Returns the spooled file of the PDF printer.
  std::string Print();
  // The face drawn as printed (no design marks) at the given resolution.
  QImage RenderFace(double dotsPerInch) const;

  const TZEKFaceInfo& Face() const { return FLayout.Face; }
  const std::vector<TZEKFaceElement>& Elements() const { return FLayout.Elements; }
  const TZEKTicketFaceLayout& Layout() const { return FLayout; }

  // ---- designer operations ----
  // Appends an element row of that kind with the next element number and the face's keys,
  // and selects it.
  void InsertElement(const std::string& kind);
  // Edits the selected element in a dialog; true when it was changed.
  bool ModifyElement();
  void DeleteElement();
  void CopyElement();
  void CutElement();
  void PasteElement();
  bool CanPaste() const { return FClipboard.has_value(); }

  // ---- selection and view ----
  int SelectedElement() const { return FSelected; }  // ELEMENTNO, or -1
  bool HasSelectedElement() const { return FSelected >= 0; }
  void SelectElement(int elementNo);  // -1 clears
  double Scale() const { return FScale; }  // pixels per 0.01 inch
  void SetScale(double scale);
  // Where an element lies in widget coordinates.
  QRect ElementRect(int elementNo) const;
  QPoint FaceOrigin() const;

  QSize sizeHint() const override;

  // The text a ticket-data field shows on a face.
  static std::string FormatValue(const TZEKValue& value, TZEKFieldType type, const std::string& format);

signals:
  void SelectionChanged();
  void ElementsChanged();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  TZEKClientDataSet* OpenElements() const;
  void CheckFaceRow() const;
  // The current face row when it is the face shown, else null.
  TZEKClientDataSet* ShownFaceRow() const;
  void WriteElement(const TZEKFaceElement& e);
  int NextElementNo() const;
  void AppendElementRow(TZEKFaceElement e);
  TZEKFaceElement* Find(int elementNo);
  int HitTest(const QPoint& point, bool& onHandle) const;

  QPointer<TZEKDataSource> FFaceSource;
  QPointer<TZEKDataSource> FElementSource;
  QPointer<TZEKDataSource> FDataSource;
  bool FInDesign = false;
  bool FPrintBackground = true;
  double FScale = 1.0;

  TZEKTicketFaceLayout FLayout;
  int FSelected = -1;
  std::optional<TZEKFaceElement> FClipboard;

  // Mouse editing.
  enum class TDrag { None, Move, Resize };
  TDrag FDrag = TDrag::None;
  QPoint FDragFrom;
  TZEKFaceElement FDragStart;
};

// The element dialog of ModifyElement.
class TZEKTicketElementDialog : public QDialog {
  Q_OBJECT

public:
  TZEKTicketElementDialog(const TZEKFaceElement& element, const std::vector<std::string>& fieldNames,
                          QWidget* parent = nullptr);
  TZEKFaceElement Element() const;

  // Largest texts the element row holds, in code page 936 bytes (0: no limit). OK is
  // refused while a text does not fit (or cannot be written in that code page).
  void SetTextLimits(int captionBytes, int fontNameBytes, int extraBytes);
  bool TextsFit() const;
  void accept() override;

  QComboBox* CaptionBox() const { return FCaption; }
  QLineEdit* FontNameEdit() const { return FFontName; }
  QSpinBox* FontHeightEdit() const { return FFontHeight; }
  QCheckBox* BoldBox() const { return FBold; }
  QCheckBox* ItalicBox() const { return FItalic; }
  QCheckBox* UnderlineBox() const { return FUnderline; }
  QSpinBox* BorderEdit() const { return FBorder; }
  QSpinBox* LeftEdit() const { return FLeft; }
  QSpinBox* TopEdit() const { return FTop; }
  QSpinBox* WidthEdit() const { return FWidth; }
  QSpinBox* HeightEdit() const { return FHeight; }
  QLineEdit* ExtraEdit() const { return FExtra; }

private:
  void UpdateOk();

  TZEKFaceElement FElement;
  int FCaptionLimit = 0;
  int FFontNameLimit = 0;
  int FExtraLimit = 0;
  QAbstractButton* FOk = nullptr;
  QComboBox* FCaption = nullptr;
  QLineEdit* FFontName = nullptr;
  QSpinBox* FFontHeight = nullptr;
  QCheckBox* FBold = nullptr;
  QCheckBox* FItalic = nullptr;
  QCheckBox* FUnderline = nullptr;
  QSpinBox* FBorder = nullptr;
  QSpinBox* FLeft = nullptr;
  QSpinBox* FTop = nullptr;
  QSpinBox* FWidth = nullptr;
  QSpinBox* FHeight = nullptr;
  QLineEdit* FExtra = nullptr;
};

}  // namespace zek
