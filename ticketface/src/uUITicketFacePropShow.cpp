/*
 * Builds and runs the designer for the current row of cdsFace. The controls of the top panel are
 * bound to dsFace, tf draws the face from the module's face, element and ticket sources, and the
 * toolbar actions call into tf. Each action recomputes whether it is enabled from the state of the
 * datasets, the selection and FCanModify. FormShow passes FCanModify on to tf, so it has to be set
 * by then. OK posts the row and saves through the module, while Close just rejects the dialog.
 */
#include "zek/ticketface/uUITicketFacePropShow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "zek/domain/ticketface/ZEKTicketFace.h"
#include "zek/foundation/cp936text.h"
#include "zek/support/printer.h"
#include "zek/ticketface/uCDTicketFaceShow.h"
#include "zek/ui/ZEKControls.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUITicketFacePropShow* UITicketFacePropShow = nullptr;

namespace {

// Creates a data-aware control of the given type, names it so that findChild can reach it, and
// sets its source before its field.
template <class TEdit>
TEdit* Bound(QWidget* parent, const char* name, TZEKDataSource* source, const char* field) {
  auto* edit = new TEdit(parent);
  edit->setObjectName(name);
  edit->SetDataSource(source);
  edit->SetDataField(field);
  return edit;
}

}  // namespace

// The action lambdas capture this and read the members when they run, not when they are made. That
// is why actPrint may write to lblOutput although the label is created further down.
TUITicketFacePropShow::TUITicketFacePropShow(TCDTicketFaceShow& dataModule, QWidget* parent)
    : TZEKDialog(parent), FDataModule(dataModule), FGlobal(UITicketFacePropShow, this) {
  SetName("UITicketFacePropShow");
  SetCaption("票面制作");
  FActions = new TZEKActionList(this);
  TCDTicketFaceShow& dm = FDataModule;

  // ---- the face's settings ----
  auto* panel = new TZEKPanel(this);
  panel->setObjectName("pnlFace");
  auto* grid = new QGridLayout(panel);
  const auto label = [&](const char* text, int row, int column) {
    grid->addWidget(new QLabel(QString::fromUtf8(text), panel), row, column);
  };
  edtStyleName = Bound<TZEKDBEdit>(panel, "edtStyleName", dm.dsFace, "STYLENAME");
  cbPrintName = Bound<TZEKDBLookupComboBox>(panel, "cbPrintName", dm.dsFace, "PRINTNAME");
  // The box lists printers by DisplayName but stores the matching Name in PRINTNAME, so the two
  // columns may differ without harm to the stored key.
  cbPrintName->SetListSource(dm.dsPrinter);
  cbPrintName->SetKeyField("Name");
  cbPrintName->SetListField("DisplayName");
  edtTicketWidth = Bound<TZEKDBEdit>(panel, "edtTicketWidth", dm.dsFace, "TICKETWIDTH");
  edtTicketHeight = Bound<TZEKDBEdit>(panel, "edtTicketHeight", dm.dsFace, "TICKETHEIGHT");
  edtSubQuantity = Bound<TZEKDBEdit>(panel, "edtSubQuantity", dm.dsFace, "SUBQUANTITY");
  edtSubWidth = Bound<TZEKDBEdit>(panel, "edtSubWidth", dm.dsFace, "SUBWIDTH");
  cbBackPic = Bound<TZEKDBLookupComboBox>(panel, "cbBackPic", dm.dsFace, "BACKPIC");
  cbBackPic->SetListSource(dm.dsGlyph);
  cbBackPic->SetKeyField("Name");
  cbBackPic->SetListField("Name");
  chkSubAtLeft = Bound<TZEKDBCheckBox>(panel, "chkSubAtLeft", dm.dsFace, "SUBATLEFT");
  chkSubAtLeft->setText(QStringLiteral("附券在左边"));
  // Each string lists, split at semicolons, the field values that stand for one state: Y or 1
  // shows a tick, N or 0 shows none.
  chkSubAtLeft->SetValueChecked("Y;T;-1;1");
  chkSubAtLeft->SetValueUnchecked("N;F;0; ;;");
  btnSetFace = new TZEKButton("设置票面", panel);
  btnSetFace->setObjectName("btnSetFace");
  btnSetSection = new TZEKButton("设置分区", panel);
  btnSetSection->setObjectName("btnSetSection");

  label("票    种", 0, 0);
  grid->addWidget(edtStyleName, 0, 1);
  label("打 印 机", 0, 2);
  grid->addWidget(cbPrintName, 0, 3);
  label("票面宽度(0.01')", 1, 0);
  grid->addWidget(edtTicketWidth, 1, 1);
  label("票面高度(0.01')", 1, 2);
  grid->addWidget(edtTicketHeight, 1, 3);
  label("附券数量", 2, 0);
  grid->addWidget(edtSubQuantity, 2, 1);
  label("附券宽度(0.01')", 2, 2);
  grid->addWidget(edtSubWidth, 2, 3);
  label("票面底图", 3, 0);
  grid->addWidget(cbBackPic, 3, 1);
  grid->addWidget(chkSubAtLeft, 3, 2);
  auto* faceButtons = new QHBoxLayout;
  faceButtons->addWidget(btnSetFace);
  faceButtons->addWidget(btnSetSection);
  grid->addLayout(faceButtons, 3, 3);

  // ---- the face ----
  tf = new TZEKTicketFace(this);
  tf->setObjectName("tf");
  tf->SetFaceSource(dm.dsFace);
  tf->SetElementSource(dm.dsElement);
  tf->SetDataSource(dm.dsTicket);
  // Design mode stays off until FormShow, which turns it on just when FCanModify is set.
  tf->SetInDesign(false);
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(tf);
  // The face keeps its own size, so one larger than the viewport gets scroll bars instead of being
  // squeezed to fit.
  scroll->setWidgetResizable(false);

  // ---- actions ----
  const auto faceOpen = [this] { return FDataModule.cdsFace.Active() && !FDataModule.cdsFace.IsEmpty(); };
  // Registers an action and copies both functions into its handlers. The copies matter: local
  // lambdas such as faceOpen are gone once the constructor returns, while the actions go on
  // calling them.
  const auto add = [this](const char* name, const char* caption, std::function<bool()> enabled,
                          std::function<void()> run) {
    TZEKAction* a = FActions->Add(name, caption);
    a->OnUpdate = [enabled](TZEKAction& self) { self.SetEnabled(enabled()); };
    a->OnExecute = [run](TZEKAction&) { run(); };
    return a;
  };
  actSetFace = add("actSetFace", "设置票面", [this, faceOpen] { return faceOpen() && FCanModify; },
                   [this] { tf->UpdateFace(); });
  actSetSection = add(
      "actSetSection", "设置分区",
      [this, faceOpen] {
        // The open and non-empty check comes before the read of TICKETSTYLE, which needs a current
        // row. Styles 1 and 2 take no sections, so with style 3 the action is on and with style 2
        // it is off.
        if (!faceOpen() || !FCanModify) return false;
        const std::string style = FDataModule.cdsFace.FieldByName("TICKETSTYLE").AsString();
        return style != "1" && style != "2";
      },
      [this] { FDataModule.ShowSectionDialog(); });
  const auto elementsEditable = [this] { return ElementsOpen() && FCanModify; };
  // Returns a handler bound to one element type. It keeps the bare pointer, which is valid because
  // the callers pass string literals.
  const auto insert = [this](const char* kind) { return [this, kind] { tf->InsertElement(kind); }; };
  actAddText = add("actAddText", "添加文字", elementsEditable, insert("TEText"));
  actAddDBText = add("actAddDBText", "添加数据库字段", elementsEditable, insert("TEDBText"));
  actAddBarcode = add("actAddBarcode", "添加条形码", elementsEditable, insert("TEBarcod"));
  actAddQRCode = add("actAddQRCode", "添加二维码", elementsEditable, insert("TEQRCod"));
  actAddImage = add("actAddImage", "添加图片", elementsEditable, insert("TEImage"));
  actAddSectionImage = add("actAddSectionImage", "添加分区图片", elementsEditable, insert("TSImage"));
  // Edit, delete, copy and cut share this condition: open element rows, a selected element and the
  // right to modify. Paste instead asks tf whether it has something to paste.
  const auto selected = [this] { return ElementsOpen() && tf->HasSelectedElement() && FCanModify; };
  actEditElement = add("actEditElement", "编辑", selected, [this] { tf->ModifyElement(); });
  actDeleteElement = add("actDeleteElement", "删除", selected, [this] { tf->DeleteElement(); });
  actCopyElement = add("actCopyElement", "复制", selected, [this] { tf->CopyElement(); });
  actCutElement = add("actCutElement", "剪切", selected, [this] { tf->CutElement(); });
  actPasteElement = add("actPasteElement", "粘贴", [this] { return ElementsOpen() && tf->CanPaste() && FCanModify; },
                        [this] { tf->PasteElement(); });
  const auto hasElements = [this] { return ElementsOpen() && !FDataModule.cdsElement.IsEmpty(); };
  actPreview = add("actPreview", "预览", hasElements, [] {});
  actPrint = add("actPrint", "打印", hasElements, [this] {
    // An empty result means the output went to a printer, so the message names the destination of
    // the chosen printer. Otherwise the result is the path of the written file, which the message
    // shows.
    FLastPrinted = tf->Print();
    lblOutput->setText(ZEKQString(FLastPrinted.empty() ? "已打印，送到" + ZEKPrintDestination(ZEKTrim(cbPrintName->KeyValue().AsString()))
                                                       : "已打印，送到文件 " + FLastPrinted));
  });
  actOK = add("actOK", "确定(&O)", [this, faceOpen] { return faceOpen() && FDataModule.FacesHaveChanges() && FCanModify; },
              [this] { OkExecute(); });
  actClose = add("actClose", "关闭", [] { return true; }, [this] { reject(); });

  auto* bar = new QHBoxLayout;
  for (TZEKAction* a : {actAddText, actAddDBText, actAddBarcode, actAddQRCode, actAddImage, actAddSectionImage,
                        actEditElement, actDeleteElement, actCopyElement, actCutElement, actPasteElement, actPreview,
                        actPrint}) {
    auto* button = new QToolButton(this);
    // Dropping the first three letters turns actAddText into AddText, giving the button name
    // btnAddText. A new action in this list therefore needs the act prefix.
    button->setObjectName(ZEKQString("btn" + a->Name().substr(3)));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BindButton(button, a);
    bar->addWidget(button);
  }
  bar->addStretch();
  BindButton(btnSetFace, actSetFace);
  BindButton(btnSetSection, actSetSection);

  btnOK = new TZEKButton(this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  BindButton(btnOK, actOK);
  btnClose = new TZEKButton(this);
  btnClose->setObjectName("btnClose");
  BindButton(btnClose, actClose);
  lblOutput = new QLabel(this);
  lblOutput->setObjectName("lblOutput");
  lblOutput->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblOutput, 1);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addLayout(bar);
  layout->addWidget(scroll, 1);
  layout->addLayout(bottom);
  resize(900, 600);
}

TUITicketFacePropShow::~TUITicketFacePropShow() = default;

TZEKAction* TUITicketFacePropShow::Action(const std::string& name) const { return FActions->Find(name); }

bool TUITicketFacePropShow::ElementsOpen() const { return FDataModule.cdsElement.Active(); }

// Brings the control up to date with the current row, face first and elements after it, then sets
// design mode and refreshes the actions so that the buttons match the loaded rows.
void TUITicketFacePropShow::FormShow() {
  tf->UpdateFace();
  tf->UpdateElements();
  tf->SetInDesign(FCanModify);
  FActions->UpdateActions();
}

void TUITicketFacePropShow::OkExecute() {
  TZEKClientDataSet& faces = FDataModule.cdsFace;
  try {
    // A row still being edited or inserted is posted first, so that its values are part of the
    // changes tested and saved below.
    if (faces.State() == TZEKDataSetState::Edit || faces.State() == TZEKDataSetState::Insert) faces.Post();
    // With no changes the save is skipped and the dialog is accepted. A false result from
    // SaveFaces keeps it open.
    if (FDataModule.FacesHaveChanges() && !FDataModule.SaveFaces()) {
      // Nothing was saved: the designer stays open with the edits, which 关闭 drops.
      return;
    }
  } catch (const std::exception& e) {
    // An exception from Post or SaveFaces is shown and also leaves the dialog open, so the user
    // can correct the row and press OK again.
    ShowErrorMessage(e.what(), "Error");
    return;
  }
  accept();
}

}  // namespace zek
