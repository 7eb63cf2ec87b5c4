/*
 * Draws a ticket face on screen, renders or prints it, and lets the user edit its elements with
 * mouse and dialog. FLayout holds the face and elements as read by UpdateFace and UpdateElements,
 * and the drawing works from it, while the element rows hold what is stored. Editing keeps the two
 * in step: insert, modify and delete touch the row before the drawing, whereas a drag moves the
 * drawing first and puts it back if the row cannot be written. FSelected is an element number, or
 * -1 for none, and links the mouse, the dialog and the clipboard operations.
 */
#include "zek/domain/ticketface/ZEKTicketFace.h"

#include "bound_values.h"
#include "zek/foundation/qxText.h"
#include "zek/foundation/cp936.h"
#include "zek/domain/ticketface/ZEKTicketFaceLayout.h"
#include "zek/domain/ticketface/ZEKTicketFacePainter.h"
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
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace zek {

namespace {

constexpr int kMargin = 10;  // pixels around the face on screen
constexpr int kHandle = 7;   // resize handle, pixels

using ui_detail::IntOf;
using ui_detail::OpenSet;

// Lets mouseReleaseEvent tell a plain click from a real move or resize.
bool SameGeometry(const TZEKFaceElement& a, const TZEKFaceElement& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TZEKTicketFace::TZEKTicketFace(QWidget* parent) : QWidget(parent) {
  // This attribute promises Qt that paintEvent covers the whole widget, which is why the grey fill
  // there comes before the return for a face that is not loaded.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Move events are needed without a pressed button too, to change the cursor over elements and
  // the resize handle.
  setMouseTracking(true);
}

TZEKTicketFace::~TZEKTicketFace() = default;

void TZEKTicketFace::SetDataSource(TZEKDataSource* source) {
  // The old source must be disconnected first, or its row changes would go on repainting this
  // widget.
  if (FDataSource) disconnect(FDataSource, nullptr, this, nullptr);
  FDataSource = source;
  // The face on screen shows the current ticket-data row.
  if (source != nullptr) connect(source, &TZEKDataSource::DataChanged, this, [this](int) { update(); });
  update();
}

void TZEKTicketFace::SetInDesign(bool inDesign) {
  FInDesign = inDesign;
  if (!inDesign) FDrag = TDrag::None;
  update();
}

void TZEKTicketFace::SetScale(double scale) {
  // The lower limit also keeps FScale above zero, which mouseMoveEvent needs because it divides by
  // it.
  FScale = std::clamp(scale, 0.1, 10.0);
  updateGeometry();
  resize(sizeHint());
  update();
}

// One layout unit takes FScale pixels, rounded up so no part of the face is cut off. A width of
// 333 at scale 0.5 gives 166.5, so 167, plus two margins of 10: 187.
QSize TZEKTicketFace::sizeHint() const {
  return QSize(static_cast<int>(std::ceil(FLayout.Face.Width * FScale)) + 2 * kMargin,
               static_cast<int>(std::ceil(FLayout.Face.Height * FScale)) + 2 * kMargin);
}

QPoint TZEKTicketFace::FaceOrigin() const { return QPoint(kMargin, kMargin); }

// ---- reading ----

void TZEKTicketFace::UpdateFace() {
  // The widget is resized at once because its size depends on the face just read. The elements are
  // not reread here; UpdateElements does that.
  FLayout.ReadFace(OpenSet(FFaceSource));
  updateGeometry();
  resize(sizeHint());
  update();
}

void TZEKTicketFace::UpdateElements() {
  FLayout.ReadElements(OpenElements());
  // The selection goes by number, so it survives a reread as long as an element with that number
  // is still there.
  if (Find(FSelected) == nullptr) FSelected = -1;
  update();
  emit SelectionChanged();
}

TZEKClientDataSet* TZEKTicketFace::OpenElements() const { return OpenSet(FElementSource); }

// ---- drawing ----

std::string TZEKTicketFace::FormatValue(const TZEKValue& value, TZEKFieldType type, const std::string& format) {
  return FormatTicketFaceValue(value, type, format);
}

void TZEKTicketFace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(200, 200, 200));
  if (!FLayout.Face.Loaded) return;
  p.translate(FaceOrigin());
  // From here on the origin is the face's corner, and an element reaching past the face is cut at
  // its edge.
  p.setClipRect(QRectF(0, 0, FLayout.Face.Width * FScale, FLayout.Face.Height * FScale));
  TZEKTicketFacePainter painter(FLayout, OpenSet(FDataSource));
  TZEKFaceDesignMarks marks;
  marks.Selected = FSelected;
  marks.HandleSize = kHandle;
  try {
    // Outside design mode a null pointer is passed for the marks, so no selection or handle is
    // handed to the painter.
    painter.Draw(p, FScale, TZEKFaceDrawMode::Screen, FInDesign ? &marks : nullptr);
  } catch (const std::exception&) {  // the screen shows placeholders; nothing should throw here
  }
}

// Uses the given resolution in place of the screen scale and passes no design marks, so the image
// does not depend on the zoom or the selection.
QImage TZEKTicketFace::RenderFace(double dotsPerInch) const {
  TZEKTicketFacePainter painter(FLayout, OpenSet(FDataSource));
  painter.SetPrintBackground(FPrintBackground);
  return painter.Render(dotsPerInch);
}

std::string TZEKTicketFace::Print() {
  // The printer is the one the face's row names now: a printer chosen after the face was
  // drawn holds without redrawing it.
  TZEKTicketFaceLayout layout = FLayout;
  // The name is replaced in the copy, so FLayout stays as read. If the current row is not the
  // shown face, the name read with the face is kept.
  if (TZEKClientDataSet* face = ShownFaceRow())
    layout.Face.PrinterName = face->HasField("PRINTNAME") ? ZEKTrim(face->FieldByName("PRINTNAME").AsString()) : "";
  TZEKTicketFacePainter painter(layout, OpenSet(FDataSource));
  painter.SetPrintBackground(FPrintBackground);
  return painter.Print();
}

// ---- design ----

TZEKFaceElement* TZEKTicketFace::Find(int elementNo) { return FLayout.Find(elementNo); }

void TZEKTicketFace::SelectElement(int elementNo) {
  // An unknown number clears the selection. The signal is sent when the selection really changes,
  // so selecting the same element again is silent.
  const int wanted = Find(elementNo) != nullptr ? elementNo : -1;
  if (wanted == FSelected) return;
  FSelected = wanted;
  update();
  emit SelectionChanged();
}

// Gives the element's place in widget pixels, margin included, so it can be compared directly with
// mouse positions. An unknown number gives an empty rectangle.
QRect TZEKTicketFace::ElementRect(int elementNo) const {
  for (const TZEKFaceElement& e : FLayout.Elements) {
    if (e.No != elementNo) continue;
    const QPoint o = FaceOrigin();
    return QRectF(o.x() + e.Left * FScale, o.y() + e.Top * FScale, e.Width * FScale, e.Height * FScale).toRect();
  }
  return {};
}

// Returns the current face row if it is still the face on screen, otherwise null. Product code and
// ticket style are trimmed before comparing because ReadFace stored them trimmed.
TZEKClientDataSet* TZEKTicketFace::ShownFaceRow() const {
  if (!FLayout.Face.Loaded) return nullptr;
  TZEKClientDataSet* face = OpenSet(FFaceSource);
  if (face == nullptr || face->RecNo() <= 0) return nullptr;
  const auto text = [&](const char* name) {
    return face->HasField(name) ? ZEKTrim(face->FieldByName(name).AsString()) : std::string();
  };
  if (text("PRODUCTCODE") != FLayout.Face.ProductCode || text("TICKETSTYLE") != FLayout.Face.TicketStyle)
    return nullptr;
  return face;
}

// Must pass before an element row is written or deleted. The callers dereference OpenElements()
// straight after it, relying on the last check here.
void TZEKTicketFace::CheckFaceRow() const {
  if (!FLayout.Face.Loaded) throw EZEKTicketFaceError("No ticket face is shown");
  TZEKClientDataSet* face = OpenSet(FFaceSource);
  if (face == nullptr || face->RecNo() <= 0) throw EZEKTicketFaceError("The ticket face rows are not open");
  // The element rows follow the current face row: it must be the face on the screen.
  if (ShownFaceRow() == nullptr) throw EZEKTicketFaceError("The current face row is not the face shown");
  if (OpenElements() == nullptr) throw EZEKTicketFaceError("The element rows are not open");
}

// Looks at both the drawing and the rows, so the number is free in each. If the drawing goes up to
// 4 and the rows up to 6, the result is 7; with neither it is 1.
int TZEKTicketFace::NextElementNo() const {
  int top = 0;
  for (const TZEKFaceElement& e : FLayout.Elements) top = std::max(top, e.No);
  if (TZEKClientDataSet* ds = OpenElements()) {
    const int f = ds->FieldIndex("ELEMENTNO");
    if (f >= 0)
      for (int r = 0; r < ds->RecordCount(); ++r) top = std::max(top, IntOf(ds->RowValue(r, f)));
  }
  return top + 1;
}

void TZEKTicketFace::AppendElementRow(TZEKFaceElement e) {
  CheckFaceRow();
  TZEKClientDataSet& ds = *OpenElements();
  // Replaces any number the element brought along, so a pasted copy does not share the number of
  // its original.
  e.No = NextElementNo();
  ds.Append();
  try {
    WriteTicketFaceElementKeys(ds, FLayout.Face, e.No);
    WriteTicketFaceElement(ds, e);
    ds.Post();
  } catch (...) {
    // Drops the half-filled row and passes the error on. The drawing has not been changed yet at
    // this point, so both sides stay as they were.
    ds.Cancel();
    throw;
  }
  // Reached only after the row is posted; the new element then becomes the selected one.
  FLayout.Elements.push_back(e);
  FSelected = e.No;
  update();
  emit ElementsChanged();
  emit SelectionChanged();
}

// Writes the row and leaves the drawing to the caller. The row is found by element number, and a
// row that has gone raises an error instead of being added again.
void TZEKTicketFace::WriteElement(const TZEKFaceElement& e) {
  CheckFaceRow();
  TZEKClientDataSet& ds = *OpenElements();
  if (!ds.Locate("ELEMENTNO", TZEKValue::Int(e.No)))
    throw EZEKTicketFaceError("Element " + std::to_string(e.No) + " is no longer among the element rows");
  ds.Edit();
  try {
    WriteTicketFaceElement(ds, e);
    ds.Post();
  } catch (...) {
    ds.Cancel();
    throw;
  }
}

void TZEKTicketFace::InsertElement(const std::string& kind) {
  if (!IsTicketFaceElementKind(kind))
    throw EZEKTicketFaceError("Unknown element kind " + kind);
  TZEKFaceElement e;
  e.Type = kind;
  e.FontName = "宋体";
  e.FontHeight = 10;
  e.Left = 10;
  e.Top = 10;
  // Starting text and size depend on the kind. For the data kinds the caption is a field name, not
  // text to show; the picture kinds reach the last branch and start without a caption.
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
  std::vector<std::string> fields;
  if (TZEKClientDataSet* rows = OpenSet(FDataSource))
    for (int i = 0; i < rows->FieldCount(); ++i) fields.push_back(rows->FieldDef(i).Name);
  TZEKTicketElementDialog dialog(*e, fields, this);
  if (TZEKClientDataSet* rows = OpenElements()) {
    // Gives the size a text field can hold. A missing, non-text or memo field gives 0, which the
    // dialog treats as no limit.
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
  // Comes before the drawing is changed, so an error here leaves the old element on screen.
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
  // A row that is already gone is no error; the element is then just taken off the drawing.
  if (ds.Locate("ELEMENTNO", TZEKValue::Int(FSelected))) ds.Delete();
  FLayout.Elements.erase(std::remove_if(FLayout.Elements.begin(), FLayout.Elements.end(), [&](const TZEKFaceElement& x) { return x.No == FSelected; }),
                  FLayout.Elements.end());
  FSelected = -1;
  update();
  emit ElementsChanged();
  emit SelectionChanged();
}

void TZEKTicketFace::CopyElement() {
  // Keeps a copy by value, so the clipboard outlives the deletion in CutElement and later edits of
  // the original.
  if (const TZEKFaceElement* e = Find(FSelected)) FClipboard = *e;
}

void TZEKTicketFace::CutElement() {
  if (Find(FSelected) == nullptr) return;
  // The copy must come first, because DeleteElement removes the element and clears the selection.
  CopyElement();
  DeleteElement();
}

void TZEKTicketFace::PasteElement() {
  if (!FClipboard) return;
  TZEKFaceElement e = *FClipboard;
  // Pasted over its original it would hide: move it a little.
  const bool covered = std::any_of(FLayout.Elements.begin(), FLayout.Elements.end(),
                                   [&](const TZEKFaceElement& x) { return x.Left == e.Left && x.Top == e.Top; });
  // Compares the upper left corners only. An original at 50, 20 puts the copy at 60, 30.
  if (covered) {
    e.Left += 10;
    e.Top += 10;
  }
  AppendElementRow(std::move(e));
}

// ---- mouse ----

int TZEKTicketFace::HitTest(const QPoint& point, bool& onHandle) const {
  onHandle = false;
  // The selected element's handle is tried first, so it can be grabbed even where another element
  // overlaps it. The square is 9 pixels wide and reaches one pixel beyond the element's corner.
  if (FSelected >= 0) {
    const QRect r = ElementRect(FSelected);
    if (QRect(r.right() - kHandle, r.bottom() - kHandle, kHandle + 2, kHandle + 2).contains(point)) {
      onHandle = true;
      return FSelected;
    }
  }
  // Goes from the last element to the first, so the later one wins where elements overlap.
  for (auto it = FLayout.Elements.rbegin(); it != FLayout.Elements.rend(); ++it)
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
  // A copy of the element as it was at the press. The moves are measured from it, and a failed
  // write restores it.
  FDragStart = *Find(hit);
}

void TZEKTicketFace::mouseMoveEvent(QMouseEvent* event) {
  if (FDrag == TDrag::None) {
    bool onHandle = false;
    const int hit = FInDesign ? HitTest(event->position().toPoint(), onHandle) : -1;
    setCursor(onHandle ? Qt::SizeFDiagCursor : hit >= 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
    return;
  }
  // Looked up again at each move, since the element list may have been reread or shortened since
  // the press.
  TZEKFaceElement* e = Find(FDragStart.No);
  if (e == nullptr) return;
  const QPoint d = event->position().toPoint() - FDragFrom;
  // The distance is taken from the press, so rounding does not add up over many moves. At scale 2
  // a shift of 7 pixels is 3.5 units, rounded to 4, so a Left of 50 becomes 54.
  const int dx = static_cast<int>(std::lround(d.x() / FScale));
  const int dy = static_cast<int>(std::lround(d.y() / FScale));
  if (FDrag == TDrag::Move) {
    e->Left = std::max(0, FDragStart.Left + dx);
    e->Top = std::max(0, FDragStart.Top + dy);
  } else {
    // Resizing stops at 5 units, so the element stays large enough to see.
    e->Width = std::max(5, FDragStart.Width + dx);
    e->Height = std::max(5, FDragStart.Height + dy);
  }
  update();
}

void TZEKTicketFace::mouseReleaseEvent(QMouseEvent* event) {
  if (FDrag == TDrag::None || event->button() != Qt::LeftButton) return;
  // Applies the release position before the drag ends, as the last move event may have come from
  // elsewhere.
  mouseMoveEvent(event);
  // Ended before the write, so an error there does not leave the widget dragging.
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
  setWindowTitle(QStringLiteral("票面元素"));
  auto* form = new QFormLayout(this);
  const auto spin = [&](int value, int lo, int hi) {
    auto* s = new QSpinBox(this);
    // The range has to be set before the value, because a spin box starts with 0 to 99 and would
    // cut a larger value. A stored value outside the given range is moved to its nearest limit.
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
  };
  FCaption = new QComboBox(this);
  FCaption->setEditable(true);
  if (IsTicketFaceDataKind(element.Type)) {
    // The list shows each field with its label; the field's name is what is chosen.
    auto* model = new QStandardItemModel(0, 2, FCaption);
    for (const std::string& f : fieldNames)
      model->appendRow({new QStandardItem(ZEKQString(f)), new QStandardItem(ZEKQString(TicketDataFieldLabel(f)))});
    auto* view = new QTreeView(FCaption);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    FCaption->setModel(model);
    FCaption->setView(view);
    FCaption->setModelColumn(0);
    view->resizeColumnToContents(0);
  }
  // Set after the model, since giving a combo box a model can select its first row and replace the
  // text. The box is editable, so a caption that is not in the list is kept.
  FCaption->setCurrentText(ZEKQString(element.Caption));
  FFontName = new QLineEdit(ZEKQString(element.FontName), this);
  FFontHeight = spin(element.FontHeight, -200, 200);
  FBold = new QCheckBox(QStringLiteral("粗体"), this);
  FBold->setChecked(element.Bold);
  FItalic = new QCheckBox(QStringLiteral("斜体"), this);
  FItalic->setChecked(element.Italic);
  FUnderline = new QCheckBox(QStringLiteral("下划线"), this);
  FUnderline->setChecked(element.Underline);
  FBorder = spin(element.Border, 0, 100);
  FLeft = spin(element.Left, -32768, 32767);
  FTop = spin(element.Top, -32768, 32767);
  FWidth = spin(element.Width, 0, 32767);
  FHeight = spin(element.Height, 0, 32767);
  FExtra = new QLineEdit(ZEKQString(element.Extra), this);
  form->addRow(IsTicketFaceDataKind(element.Type) ? QStringLiteral("字段") : QStringLiteral("内容"), FCaption);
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
  // accept is virtual, so this connection reaches the override below and its check of the texts.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  connect(FCaption, &QComboBox::currentTextChanged, this, [this] { UpdateOk(); });
  connect(FFontName, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
  connect(FExtra, &QLineEdit::textChanged, this, [this] { UpdateOk(); });
}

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
      // Length is counted in code page 936 bytes, where a Chinese character takes two: 宋体 needs 4
      // and would not fit a limit of 3. It is computed before the limit is looked at, so text that
      // cannot be converted is refused even without a limit.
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
  // The disabled button does not cover other calls to accept, so the texts are checked here once
  // more.
  if (!TextsFit()) return;
  QDialog::accept();
}

TZEKFaceElement TZEKTicketElementDialog::Element() const {
  // Starts from the original element, so its number and kind, which the dialog cannot edit, are
  // carried over. WriteElement finds the row by that number.
  TZEKFaceElement e = FElement;
  e.Caption = FCaption->currentText().toStdString();
  // Trimmed the same way as in TextsFit, so the name that was measured is the name that is stored.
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
