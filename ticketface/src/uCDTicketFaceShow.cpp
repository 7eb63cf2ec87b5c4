/*
 * Keeps one product's ticket faces as nested client data sets and moves them between the face
 * service, the designer, the section dialog and the face copy. Edits gather in the change log of
 * cdsFace; its Delta goes to the server and the log is merged only after the server accepts it.
 * The element and section sets follow the current face row, so reaching another face's rows means
 * moving cdsFace first. The context, product code, happen time and modify right must be set before
 * the loading calls and actions that read them.
 */
#include "zek/ticketface/uCDTicketFaceShow.h"

#include <QComboBox>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <utility>

#include "zek/domain/sale/ZEKSaleTicketCore.h"
#include "zek/domain/ticketface/ZEKTicketFaceRecords.h"
#include "zek/foundation/cp936text.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKCATicketFaceShow.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/support/clock.h"
#include "zek/support/pictures.h"
#include "zek/support/printer.h"
#include "zek/ticketface/uUISetTicketFaceSection.h"
#include "zek/ticketface/uUITicketFaceCopyShow.h"
#include "zek/ticketface/uUITicketFacePropShow.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/modal_runner.h"
#include "zek/ui/qstring_helpers.h"
#include "zek/data/ZEKFieldText.h"

namespace zek {

// Set through FGlobal while a module exists; UISetTicketFaceSection makes no dialog while this is
// null.
TCDTicketFaceShow* CDTicketFaceShow = nullptr;

namespace {

using T = TZEKFieldType;

// Shared by the section dialog's maker, its OK and close actions and the module's destructor. The
// dialog's destroyed signal sets it back to null.
TUISetTicketFaceSection* gSectionDialog = nullptr;

// True while a row is open for change. The actions use it to post such a row before they move,
// append or delete.
bool IsEditing(const TZEKClientDataSet& ds) {
  return ds.State() == TZEKDataSetState::Edit || ds.State() == TZEKDataSetState::Insert;
}

// The element fields the face copy carries, in the order it copies them.
const char* const kCopiedElementFields[] = {"NODECODE",  "PRODUCTCODE",   "TICKETSTYLE", "ELEMENTNO", "ELEMENTTYPE",
                                            "CAPTION",   "FONTNAME",      "FONTHEIGHT",  "FONTBOLD",  "FONTITALIC",
                                            "FONTUNDERLINE", "BORDER",    "ELM_LEFT",    "ELM_TOP",   "ELM_WIDTH",
                                            "ELM_HEIGHT", "EXTRASTRING"};

// The ticket-data row of the designer, with this package's sizes; FULLSEATNAME and QRCODE
// calculated as the sale windows calculate them.
void DeclareTicketFields(TZEKClientDataSet& ticket) {
  ZEKPrepareTicketDataSet(ticket);
  // The size matters for the String fields; the Float, Integer and DateTime entries carry 0.
  const struct {
    const char* name;
    T type;
    int size;
  } fields[] = {{"BARCODE", T::String, 24},       {"PARVALUE", T::Float, 0},       {"SECTIONNAME", T::String, 16},
                {"SECTIONENAME", T::String, 16},  {"SECTIONDES", T::String, 64},   {"SECTIONEDES", T::String, 64},
                {"FLOORNAME", T::String, 16},     {"FLOORENAME", T::String, 32},   {"ROWNAME", T::String, 16},
                {"SEATNAME", T::String, 16},      {"SEATDESC", T::String, 64},     {"HAPPENTIME", T::DateTime, 0},
                {"VIPMARK", T::String, 16},       {"GIFTMARK", T::String, 16},     {"DISCOUNTMARK", T::String, 16},
                {"TICKETMARK", T::String, 64},    {"ORDERNO", T::String, 20},      {"CLIENTNAME", T::String, 30},
                {"IDTYPENAME", T::String, 64},    {"IDNUM", T::String, 20},        {"TICKETSERIAL", T::Integer, 0},
                {"SALETEL", T::String, 128},      {"ORDERHANDLERTIME", T::DateTime, 0},
                {"PRINTTIME", T::DateTime, 0},    {"ORDERCODE", T::String, 8}};
  for (const auto& f : fields) ticket.AddField(TZEKFieldDef(f.name, f.type, f.size));
}

}  // namespace

TCDTicketFaceShow::TCDTicketFaceShow(QObject* owner)
    : TZEKDataModule(owner, "CDTicketFaceShow", "票面选择"), FGlobal(CDTicketFaceShow, this) {
  // The section list goes in as well, because the section rows take their SECTIONNAME from it.
  ZEKPrepareTicketFaceSets(cdsFace, cdsElement, cdsSection, &cdsSections);
  // Runs on each Append of a face and fills the node and product codes, so actInsertExecute has
  // only the style left to set.
  cdsFace.OnNewRecord = [this](TZEKClientDataSet& ds) {
    ds.FieldByName("NODECODE").SetAsString(ctx.LoginNodeCode());
    ds.FieldByName("PRODUCTCODE").SetAsString(FProductCode);
  };
  // Any printer or picture name fits the lists; the face's own fields decide what they take.
  cdsPrinter.AddField(TZEKFieldDef("Name", T::String, 0));
  cdsPrinter.AddField(TZEKFieldDef("DisplayName", T::String, 0));
  cdsGlyph.AddField(TZEKFieldDef("Name", T::String, 0));
  // The scratch set gets the same field definitions as the element rows, which lets CopyData run
  // in both directions by field name.
  for (const auto& def : ZEKTicketElementFields()) cdsCopiedElement.AddField(def);

  dsFace = new TZEKDataSource(&cdsFace, this);
  dsElement = new TZEKDataSource(&cdsElement, this);
  dsSection = new TZEKDataSource(&cdsSection, this);
  dsTicket = new TZEKDataSource(&cdsTicket, this);
  dsGlyph = new TZEKDataSource(&cdsGlyph, this);
  dsPrinter = new TZEKDataSource(&cdsPrinter, this);

  actInsert = ActionList1->Add("actInsert", "新建");
  actModify = ActionList1->Add("actModify", "编辑");
  actDelete = ActionList1->Add("actDelete", "删除");
  actRetrieve = ActionList1->Add("actRetrieve", "刷新");
  actHelp = ActionList1->Add("actHelp", "帮助");
  actCopyFace = ActionList1->Add("actCopyFace", "复制");
  actOK = ActionList1->Add("actOK", "确定");
  actCancel = ActionList1->Add("actCancel", "关闭");

  actRetrieve->OnExecute = [this](TZEKAction&) { actRetrieveExecute(); };
  actInsert->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(cdsFace.Active() && FCanModify); };
  actInsert->OnExecute = [this](TZEKAction&) { actInsertExecute(); };
  // The modify right is not asked for here: without it the designer still opens, with the face
  // fields read-only.
  actModify->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(cdsFace.Active() && !cdsFace.IsEmpty()); };
  actModify->OnExecute = [this](TZEKAction&) { actModifyExecute(); };
  // A face row is needed, and the regular and substitute faces stay.
  actDelete->OnUpdate = [this](TZEKAction& a) {
    a.SetEnabled(cdsFace.Active() && !cdsFace.IsEmpty() && FCanModify && CurrentStyle() != "1" &&
                 CurrentStyle() != "2");
  };
  actDelete->OnExecute = [this](TZEKAction&) { actDeleteExecute(); };
  actHelp->SetEnabled(false);
  actHelp->OnUpdate = [](TZEKAction& a) { a.SetEnabled(false); };
  // A copy appends rows and replaces none, so it is offered only on a face without elements, and
  // only when another face exists to copy from.
  actCopyFace->OnUpdate = [this](TZEKAction& a) {
    a.SetEnabled(cdsFace.Active() && cdsFace.RecordCount() > 1 && cdsElement.Active() && cdsElement.IsEmpty());
  };
  actCopyFace->OnExecute = [this](TZEKAction&) { actCopyFaceExecute(); };
  actOK->OnExecute = [this](TZEKAction&) { actOKExecute(); };
  // Rejecting leaves the section rows alone: ticks change only FSetedSection, which nothing but
  // actOK writes back.
  actCancel->OnExecute = [](TZEKAction&) {
    if (gSectionDialog != nullptr) gSectionDialog->reject();
  };
}

// The data sources are children of this object and outlive its data set members, which are
// destroyed before the base class deletes children. Detaching them here keeps them from touching a
// dead data set.
TCDTicketFaceShow::~TCDTicketFaceShow() {
  delete gSectionDialog;  // clears itself
  // The data sources go before the data sets they watch.
  for (TZEKDataSource* ds : {dsFace, dsElement, dsSection, dsTicket, dsGlyph, dsPrinter}) ds->SetDataSet(nullptr);
}

// Gives null when the module's owner is not a widget; the dialogs then open without a parent
// window.
QWidget* TCDTicketFaceShow::OwnerWindow() const { return qobject_cast<QWidget*>(parent()); }

// An empty result means there is no current face, and actDeleteExecute takes it as a reason to
// stop.
std::string TCDTicketFaceShow::CurrentStyle() {
  if (!cdsFace.Active() || cdsFace.IsEmpty()) return {};
  return ZEKTrimmedFieldText(cdsFace, "TICKETSTYLE");
}

// ---------------------------------------------------------------- service calls

void TCDTicketFaceShow::GetTicketFace() {
  TCATicketFaceShow service;
  cdsFace.SetData(service.GetTicketFace(ContextText(), FProductCode));
}

bool TCDTicketFaceShow::SetTicketFace() {
  TCATicketFaceShow service;
  // Returning before the merge keeps the change log whole, so the same Delta can be sent again
  // later. An exception from the service has the same effect.
  if (!service.SetTicketFace(ContextText(), FProductCode, cdsFace.Delta())) return false;
  cdsFace.MergeChangeLog();
  return true;
}

// The warning is given here, so a caller such as actDeleteExecute can ignore the result.
bool TCDTicketFaceShow::SaveFaces() {
  if (SetTicketFace()) return true;
  ShowWarningMessage(kFacesNotSavedText, kFacesNotSavedTitle);
  return false;
}

namespace {
// The marks of the sample ticket.
constexpr std::pair<const char*, const char*> kSampleMarks[] = {{"VIPMARK", "VIP"}, {"GIFTMARK", "Y"}};
}  // namespace

// Takes a ticket from the service when there is one and otherwise builds a single row from fixed
// texts and FHappenTime.
void TCDTicketFaceShow::GetSampleTicket() {
  TCATicketFaceShow service;
  const std::string packet = service.GetSampleTicket(ContextText(), FProductCode);
  ZEKPrepareTicketDataSet(cdsTicket);
  cdsTicket.SetData(packet);
  if (cdsTicket.Active() && !cdsTicket.IsEmpty()) {
    // A sold ticket lends its texts to the layout, never its codes: a printed sample must
    // not pass a gate as that customer's ticket. Its marks are shown set, as on the made-up
    // sample, so the designer sees where they print (an empty one shows the field's name).
    for (cdsTicket.First(); !cdsTicket.Eof(); cdsTicket.Next()) {
      cdsTicket.Edit();
      cdsTicket.FieldByName("BARCODE").SetAsString(kZEKSampleBarCode);
      // Only blank marks are filled, and a field the packet lacks is skipped: a blank VIPMARK
      // becomes "VIP", while one that already holds text keeps it.
      for (const auto& [field, mark] : kSampleMarks)
        if (cdsTicket.FieldIndex(field) >= 0 && ZEKTrimmedFieldText(cdsTicket, field).empty())
          cdsTicket.FieldByName(field).SetAsString(mark);
      cdsTicket.Post();
    }
    // Merging makes the replaced values the base state, so they do not count as pending changes;
    // First then leaves the end the loop ran to.
    cdsTicket.MergeChangeLog();
    cdsTicket.First();
    return;
  }
  // No ticket printed yet: a made-up one, with this package's fields.
  DeclareTicketFields(cdsTicket);
  cdsTicket.CreateDataSet();
  cdsTicket.Append();
  cdsTicket.FieldByName("HAPPENTIME").SetAsDateTime(FHappenTime);
  cdsTicket.FieldByName("SECTIONNAME").SetAsString("测试的分区");
  cdsTicket.FieldByName("SECTIONDES").SetAsString("请从5号门进场，不得大声喧哗!");
  cdsTicket.FieldByName("FLOORNAME").SetAsString("一楼");
  cdsTicket.FieldByName("ROWNAME").SetAsString("99排");
  cdsTicket.FieldByName("SEATNAME").SetAsString("999");
  for (const auto& [field, mark] : kSampleMarks) cdsTicket.FieldByName(field).SetAsString(mark);
  cdsTicket.FieldByName("ORDERCODE").SetAsString("01234567");
  cdsTicket.FieldByName("PRINTTIME").SetAsString(ZEKNow().toString("yyyy-MM-dd hh:mm:ss").toStdString());
  cdsTicket.Post();
}

void TCDTicketFaceShow::GetSections() {
  TCADBPipe pipe;
  // DISTINCT folds repeated rows of the view, so a section with the same code, name and group is
  // listed once. The column names are the ones the tree filling looks up.
  cdsSections.SetData(pipe.GetData(
      ContextText(), "SELECT DISTINCT SECTIONCODE, CNAME, TTC_SectionGroupCode FROM ZEK_SECTION_SHOW WHERE NODECODE = " +
                         QuotedStr(ctx.LoginNodeCode()) + " AND PRODUCTCODE = " + QuotedStr(FProductCode) +
                         " ORDER BY SECTIONCODE"));
  // The section rows name their sections from this list.
  if (cdsFace.Active()) cdsSection.Refresh();
}

void TCDTicketFaceShow::GetSectionGroups() {
  TCADBPipe pipe;
  // SectionGroupCode is the value that TTC_SectionGroupCode of cdsSections refers to;
  // SectionGroupsSectionsFill joins the two on trimmed text.
  cdsSectionGroups.SetData(pipe.GetData(
      ContextText(), "SELECT SectionGroupCode, SectionGroupName FROM ZEK_SECTIONGROUP_SHOW WHERE NODECODE = " +
                         QuotedStr(ctx.LoginNodeCode()) + " AND PRODUCTCODE = " + QuotedStr(FProductCode) +
                         " ORDER BY SectionGroupCode"));
}

// ---------------------------------------------------------------- face list actions

void TCDTicketFaceShow::actRetrieveExecute() {
  // The sample ticket is loaded once and kept through later refreshes, while the faces are fetched
  // each time.
  if (!cdsTicket.Active()) GetSampleTicket();
  GetTicketFace();
}

void TCDTicketFaceShow::SetFaceFieldsReadOnly(bool readOnly) {
  // The flag sits on the field definitions and so holds for all rows until the next call. Insert
  // and edit therefore both set it afresh before the designer opens.
  for (int i = 0; i < cdsFace.FieldCount(); ++i) {
    TZEKFieldDef& def = cdsFace.FieldDefMutable(i);
    // Calculated fields and the nested element and section sets keep their own setting.
    if (def.Kind == TZEKFieldKind::Data && def.Type != T::DataSet) def.ReadOnly = readOnly;
  }
}

void TCDTicketFaceShow::actInsertExecute() {
  if (!cdsFace.Active() || !FCanModify) return;
  SetFaceFieldsReadOnly(!FCanModify);
  // A row still in edit is closed first, so its values are settled before the styles are read.
  if (IsEditing(cdsFace)) cdsFace.Post();
  // The next style after the highest; "1" to "9" is all one character holds.
  int top = 0;
  const int field = cdsFace.FieldIndex("TICKETSTYLE");
  // A first face cannot be made here: the new style is derived from the existing ones, so at least
  // one must be present.
  if (cdsFace.IsEmpty()) throw std::runtime_error("没有票版，无法确定新票版的票种");
  // RowValue reads by row number, which leaves the current face where it is during the scan.
  for (int row = 0; row < cdsFace.RecordCount(); ++row) {
    const std::string style = ZEKTrim(cdsFace.RowValue(row, field).AsString());
    int n = 0;
    // The whole text must be a number: an empty style fails to parse and "2A" stops at the "A".
    // Both throw before a row is appended.
    const auto [end, ec] = std::from_chars(style.data(), style.data() + style.size(), n);
    if (ec != std::errc() || end != style.data() + style.size())
      throw std::runtime_error("'" + style + "' 不是有效的票种");
    // Gaps are not reused: styles "1", "2" and "4" give 4, so the new face becomes "5". A "9"
    // blocks further faces whatever the number of rows.
    top = std::max(top, n);
  }
  cdsFace.Last();
  if (top >= 9) {
    ShowPromptMessage(kNoMoreFacesText, "提示信息");
    return;
  }
  cdsFace.Append();
  try {
    cdsFace.FieldByName("TICKETSTYLE").SetAsString(std::to_string(top + 1));
    // Posted at once, so the designer can put elements on it.
    cdsFace.Post();
  } catch (...) {
    // Removes the half-made row when setting the style or posting fails, so no face without a
    // valid style stays in the set.
    cdsFace.Cancel();
    throw;
  }
  ShowEditor();
}

void TCDTicketFaceShow::actModifyExecute() {
  if (!cdsFace.Active() || cdsFace.IsEmpty()) return;
  SetFaceFieldsReadOnly(!FCanModify);
  // The row is in edit before the designer opens; ShowEditor cancels that edit unless the designer
  // ends with OK.
  cdsFace.Edit();
  ShowEditor();
}

void TCDTicketFaceShow::actDeleteExecute() {
  const std::string style = CurrentStyle();
  // Repeats the action's conditions, because the enabled state reflects the last update and not
  // necessarily the face that is current now.
  if (style.empty() || style == "1" || style == "2" || !FCanModify) return;
  if (ShowConfirmMessage("您确定要删除这个对象吗", "请确认", kIdNo) != kIdYes) return;
  if (IsEditing(cdsFace)) cdsFace.Post();
  // The face's own elements and sections are deleted one by one while it is still the current row,
  // since both sets follow it.
  for (TZEKClientDataSet* rows : {&cdsElement, &cdsSection}) {
    rows->First();
    while (!rows->Eof()) {
      // Delete brings the following row into the current place, so Next is called only for a row
      // that stays; calling it after a deletion would skip one.
      if (ZEKTrimmedFieldText(*rows, "TICKETSTYLE") == style)
        rows->Delete();
      else
        rows->Next();
    }
  }
  // The rows' deletions put the face in edit: they are kept, then the face goes.
  if (IsEditing(cdsFace)) cdsFace.Post();
  cdsFace.Delete();
  // If the server refuses, the deletion stays in the change log although the face is already gone
  // from the list.
  SaveFaces();
}

// ---------------------------------------------------------------- designer

void TCDTicketFaceShow::FillGlyphName() {
  // The list is filled once per module; later calls return here, so a picture added afterwards
  // does not show up.
  if (cdsGlyph.Active() && !cdsGlyph.IsEmpty()) return;
  if (!cdsGlyph.Active()) cdsGlyph.CreateDataSet();
  for (const std::string& name : GetZEKGlyphNames()) cdsGlyph.AppendRecord({TZEKValue::Text(name)});
  // The filled rows become the base state instead of pending insertions.
  cdsGlyph.MergeChangeLog();
  cdsGlyph.First();
}

void TCDTicketFaceShow::FillPrinterName() {
  // Filled once like the picture list and then kept for the module's life.
  if (cdsPrinter.Active() && !cdsPrinter.IsEmpty()) return;
  if (!cdsPrinter.Active()) cdsPrinter.CreateDataSet();
  for (const std::string& name : GetZEKPrinterNameList())
    cdsPrinter.AppendRecord({TZEKValue::Text(name), TZEKValue::Text(GetZEKPrinterDisplayName(name))});
  // The values above go in by position, in the order the constructor declares them: Name, then
  // DisplayName.
  cdsPrinter.MergeChangeLog();
  cdsPrinter.First();
}

bool TCDTicketFaceShow::FacesHaveChanges() const {
  // Modified covers the row still being edited and ChangeCount the posted changes. The nested sets
  // are counted too, so a change to elements or sections alone is noticed.
  return cdsFace.Active() && (cdsFace.Modified() || cdsFace.ChangeCount() > 0 ||
                              (cdsElement.Active() && cdsElement.ChangeCount() > 0) ||
                              (cdsSection.Active() && cdsSection.ChangeCount() > 0));
}

void TCDTicketFaceShow::ShowEditor() {
  // Both lists are ready before the designer is built, as its printer and picture boxes look names
  // up in them.
  FillGlyphName();
  FillPrinterName();
  int result = QDialog::Rejected;
  {
    // The inner block destroys the designer before the rows are cancelled below, so its bound
    // fields no longer follow them.
    auto editor = std::make_unique<TUITicketFacePropShow>(*this, OwnerWindow());
    editor->SetCanModifyShow(FCanModify);
    try {
      result = editor->ShowModal();
    } catch (...) {
      // Same clean-up as for a dialog that was not accepted, done before the exception goes on.
      cdsFace.Cancel();
      cdsFace.CancelUpdates();
      throw;
    }
  }
  // Cancel ends the edit of the open row, and CancelUpdates then undoes what was already posted.
  // An accepted dialog needs nothing here.
  if (result != QDialog::Accepted) {
    // Drops the row of 新建 too, and whatever was left unsaved before.
    cdsFace.Cancel();
    cdsFace.CancelUpdates();
  }
}

// ---------------------------------------------------------------- section dialog

TUISetTicketFaceSection* UISetTicketFaceSection() {
  // Made without a parent window, so the module's destructor deletes it. Later calls return the
  // same dialog.
  if (gSectionDialog == nullptr && CDTicketFaceShow != nullptr) {
    gSectionDialog = new TUISetTicketFaceSection(*CDTicketFaceShow);
    QObject::connect(gSectionDialog, &QObject::destroyed, [] { gSectionDialog = nullptr; });
  }
  return gSectionDialog;
}

void TCDTicketFaceShow::ShowSectionDialog() {
  TUISetTicketFaceSection* dialog = UISetTicketFaceSection();
  if (dialog == nullptr) return;
  // The dialog is reused, so the tree and the selection list are both rebuilt from the current
  // face's section rows on each showing. That makes the ticks and the list agree at the start.
  InitVST_Sections(dialog->VST_Sections);
  GetSetedSection();
  dialog->ShowModal();
}

void TCDTicketFaceShow::InitVST_Sections(QTreeWidget* tree) {
  tree->setColumnCount(1);
  tree->setHeaderHidden(true);
  RefreshVST_Sections(tree);
}

void TCDTicketFaceShow::RefreshVST_Sections(QTreeWidget* tree) {
  // The filling is not the clerk's ticking: the check event stays quiet.
  const bool blocked = tree->blockSignals(true);
  tree->setUpdatesEnabled(false);
  try {
    FillData(tree);
  } catch (...) {
    tree->setUpdatesEnabled(true);
    tree->blockSignals(blocked);
    throw;
  }
  tree->setUpdatesEnabled(true);
  // Puts back the earlier blocking state instead of plain false, so a caller that had already
  // blocked the signals keeps them blocked.
  tree->blockSignals(blocked);
}

namespace {

QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, const std::string& type, const std::string& code,
                         const std::string& text) {
  auto* node = new QTreeWidgetItem(parent);
  // Only groups and ungrouped sections get a check box.
  node->setFlags(node->flags() & ~Qt::ItemIsUserCheckable);
  node->setText(0, ZEKQString(text));
  node->setData(0, kSectionNodeType, ZEKQString(type));
  node->setData(0, kSectionNodeCode, ZEKQString(code));
  return node;
}

void MakeCheckable(QTreeWidgetItem* node, bool ticked) {
  node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
  const Qt::CheckState state = ticked ? Qt::Checked : Qt::Unchecked;
  node->setCheckState(0, state);
  // Remembers the state so that SectionNodeChecked can tell a real tick from another change of the
  // node.
  node->setData(0, kSectionNodeState, static_cast<int>(state));
}

}  // namespace

// Both parts must match: a group "01" with type "1" and a section "01" with type "2" are different
// choices. Rows are read by number, so the current section row does not move.
bool TCDTicketFaceShow::FaceHasSection(const std::string& type, const std::string& code) {
  if (!cdsSection.Active()) return false;
  const int typeField = cdsSection.FieldIndex("SECTIONTYPE");
  const int codeField = cdsSection.FieldIndex("SECTIONCODE");
  for (int row = 0; row < cdsSection.RecordCount(); ++row)
    if (ZEKTrim(cdsSection.RowValue(row, typeField).AsString()) == type &&
        ZEKTrim(cdsSection.RowValue(row, codeField).AsString()) == code)
      return true;
  return false;
}

void TCDTicketFaceShow::FillData(QTreeWidget* tree) {
  // Deletes the nodes of the previous filling, so no pointer to a tree node may be kept across a
  // refresh.
  tree->clear();
  auto* groups = new QTreeWidgetItem(tree);
  groups->setFlags(groups->flags() & ~Qt::ItemIsUserCheckable);
  groups->setText(0, QStringLiteral("组"));
  groups->setData(0, kSectionNodeType, QString());
  groups->setData(0, kSectionNodeCode, QStringLiteral("1"));
  SectionGroupsSectionsFill(tree, groups);
  auto* single = new QTreeWidgetItem(tree);
  single->setFlags(single->flags() & ~Qt::ItemIsUserCheckable);
  single->setText(0, QStringLiteral("未分组"));
  single->setData(0, kSectionNodeType, QString());
  single->setData(0, kSectionNodeCode, QStringLiteral("2"));
  SectionsOfNotGroupFillData(tree, single);
  tree->expandAll();
}

void TCDTicketFaceShow::SectionGroupsSectionsFill(QTreeWidget*, QTreeWidgetItem* root) {
  if (!cdsSectionGroups.Active()) return;
  const int codeField = cdsSectionGroups.FieldIndex("SectionGroupCode");
  const int nameField = cdsSectionGroups.FieldIndex("SectionGroupName");
  // Without the section list the groups are still shown, only without children; the -1 index
  // stands for that case.
  const bool sections = cdsSections.Active();
  const int sectionCode = sections ? cdsSections.FieldIndex("SECTIONCODE") : -1;
  const int sectionName = sections ? cdsSections.FieldIndex("CNAME") : -1;
  const int sectionGroup = sections ? cdsSections.FieldIndex("TTC_SectionGroupCode") : -1;
  for (int row = 0; row < cdsSectionGroups.RecordCount(); ++row) {
    const std::string code = ZEKTrim(cdsSectionGroups.RowValue(row, codeField).AsString());
    QTreeWidgetItem* group = NewNode(root, "1", code, cdsSectionGroups.RowValue(row, nameField).AsString());
    MakeCheckable(group, FaceHasSection("1", code));
    // The group's own sections are shown, never chosen one by one.
    if (sectionGroup < 0) continue;
    for (int s = 0; s < cdsSections.RecordCount(); ++s)
      if (ZEKTrim(cdsSections.RowValue(s, sectionGroup).AsString()) == code)
        NewNode(group, "", ZEKTrim(cdsSections.RowValue(s, sectionCode).AsString()),
                cdsSections.RowValue(s, sectionName).AsString());
  }
}

void TCDTicketFaceShow::SectionsOfNotGroupFillData(QTreeWidget*, QTreeWidgetItem* root) {
  if (!cdsSections.Active()) return;
  const int codeField = cdsSections.FieldIndex("SECTIONCODE");
  const int nameField = cdsSections.FieldIndex("CNAME");
  const int groupField = cdsSections.FieldIndex("TTC_SectionGroupCode");
  for (int row = 0; row < cdsSections.RecordCount(); ++row) {
    // A section counts as ungrouped when its group code is blank, or when the list has no group
    // field at all.
    if (groupField >= 0 && !ZEKTrim(cdsSections.RowValue(row, groupField).AsString()).empty()) continue;
    const std::string code = ZEKTrim(cdsSections.RowValue(row, codeField).AsString());
    QTreeWidgetItem* section = NewNode(root, "2", code, cdsSections.RowValue(row, nameField).AsString());
    MakeCheckable(section, FaceHasSection("2", code));
  }
}

void TCDTicketFaceShow::GetSetedSection() {
  FSetedSection.clear();
  if (!cdsSection.Active()) return;
  const int typeField = cdsSection.FieldIndex("SECTIONTYPE");
  const int codeField = cdsSection.FieldIndex("SECTIONCODE");
  // Each row becomes "code=type", so section "0101" gives "0101=2". SectionNodeChecked builds its
  // lines the same way, and its search relies on equal text.
  for (int row = 0; row < cdsSection.RecordCount(); ++row)
    FSetedSection.push_back(ZEKTrim(cdsSection.RowValue(row, codeField).AsString()) + "=" +
                            ZEKTrim(cdsSection.RowValue(row, typeField).AsString()));
}

void TCDTicketFaceShow::SectionNodeChecked(QTreeWidgetItem* node) {
  // The root nodes and the sections below a group have no check box and never reach the selection
  // list.
  if (node == nullptr || !(node->flags() & Qt::ItemIsUserCheckable)) return;
  const Qt::CheckState now = node->checkState(0);
  const auto before = static_cast<Qt::CheckState>(node->data(0, kSectionNodeState).toInt());
  if (now == before) return;  // another change of the node (its text)
  // Stored before the list is changed, so a further event with the same state ends at the test
  // above.
  node->setData(0, kSectionNodeState, static_cast<int>(now));
  const std::string line =
      ZEKStdString(node->data(0, kSectionNodeCode).toString()) + "=" + ZEKStdString(node->data(0, kSectionNodeType).toString());
  const auto at = std::find(FSetedSection.begin(), FSetedSection.end(), line);
  if (now == Qt::Checked) {
    // Added only when missing, so ticking cannot put a line in twice; new lines go to the end of
    // the list.
    if (at == FSetedSection.end()) FSetedSection.push_back(line);
  } else if (now == Qt::Unchecked) {
    if (at != FSetedSection.end()) FSetedSection.erase(at);
  }
}

void TCDTicketFaceShow::actOKExecute() {
  if (!cdsFace.Active() || cdsFace.IsEmpty()) return;
  // The section rows are replaced as a whole: all are deleted, then the selection list is
  // appended. This changes only the local set; the server gets it when the faces are saved.
  cdsSection.First();
  while (!cdsSection.IsEmpty()) cdsSection.Delete();
  for (const std::string& line : FSetedSection) {
    // "0101=2" splits into code "0101" and type "2". Without an equals sign the whole line becomes
    // the code and the type stays empty.
    const auto eq = line.find('=');
    cdsSection.Append();
    try {
      cdsSection.FieldByName("SECTIONTYPE").SetAsString(eq == std::string::npos ? std::string() : line.substr(eq + 1));
      cdsSection.FieldByName("SECTIONCODE").SetAsString(line.substr(0, eq));
      cdsSection.Post();
    } catch (...) {
      // Drops the unfinished row. The rows before it stay, and the dialog stays open because
      // accept is not reached.
      cdsSection.Cancel();
      throw;
    }
  }
  if (gSectionDialog != nullptr) gSectionDialog->accept();
}

// ---------------------------------------------------------------- face copy

std::string TCDTicketFaceShow::GetCopyFace(const std::string& lines) {
  std::vector<std::pair<std::string, std::string>> entries;
  size_t from = 0;
  // Splits at line feeds, drops a trailing carriage return and skips blank lines: "A=1\r\nB=2\r\n"
  // gives the pairs A, 1 and B, 2.
  while (from < lines.size()) {
    size_t end = lines.find('\n', from);
    if (end == std::string::npos) end = lines.size();
    std::string line = lines.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    from = end + 1;
    if (line.empty()) continue;
    const auto eq = line.find('=');
    entries.emplace_back(line.substr(0, eq), eq == std::string::npos ? std::string() : line.substr(eq + 1));
  }
  std::unique_ptr<TUITicketFaceCopyShow> dialog(new TUITicketFaceCopyShow(OwnerWindow()));
  for (const auto& entry : entries) dialog->cbFace->addItem(ZEKQString(entry.first));
  // Nothing is preselected, so the clerk has to pick a face.
  dialog->cbFace->setCurrentIndex(-1);
  if (dialog->ShowModal() != QDialog::Accepted) return {};
  // The choice is matched by its text, so with two entries of the same name the first one's value
  // is returned.
  const std::string chosen = ZEKStdString(dialog->cbFace->currentText());
  for (const auto& entry : entries)
    if (entry.first == chosen) return entry.second;
  return {};
}

void TCDTicketFaceShow::CopyData(TZEKClientDataSet& source, TZEKClientDataSet& target, const std::string& style) {
  if (!target.Active()) target.CreateDataSet();
  // Walks the source from its first row and leaves it at the end; the caller has to reposition it
  // if that matters.
  source.First();
  while (!source.Eof()) {
    target.Append();
    try {
      for (const char* name : kCopiedElementFields) {
        TZEKField to = target.FieldByName(name);
        if (style.empty() || std::string_view(name) != "TICKETSTYLE") {
          const TZEKField from = source.FieldByName(name);
          // A null stays null in the copy instead of turning into an empty text.
          if (from.IsNull())
            to.Clear();
          else
            to.SetAsString(from.AsString());
        } else {
          to.SetAsString(style);
        }
      }
      target.Post();
    } catch (...) {
      // Drops the row in progress; rows copied before the failure stay in the target.
      target.Cancel();
      throw;
    }
    source.Next();
  }
}

void TCDTicketFaceShow::actCopyFaceExecute() {
  if (!cdsFace.Active() || cdsFace.IsEmpty()) return;
  if (IsEditing(cdsFace)) cdsFace.Post();
  // Style and product are taken now, because the walk below moves cdsFace away from the face that
  // receives the copy.
  const std::string style = ZEKTrimmedFieldText(cdsFace, "TICKETSTYLE");
  const std::string product = ZEKTrimmedFieldText(cdsFace, "PRODUCTCODE");
  std::string chosen;
  try {
    // Bound controls stay still while the cursor visits the other faces. Both ways out of the
    // inner block return to the starting face before they are enabled again.
    cdsFace.DisableControls();
    try {
      std::string lines;
      cdsFace.First();
      while (!cdsFace.Eof()) {
        // Moving cdsFace switches cdsElement to that face's rows, so this test offers only the
        // other faces that have elements.
        if (ZEKTrimmedFieldText(cdsFace, "TICKETSTYLE") != style && cdsElement.Active() && !cdsElement.IsEmpty())
          lines += ZEKTrimmedFieldText(cdsFace, "STYLENAME") + "=" + ZEKTrimmedFieldText(cdsFace, "TICKETSTYLE") + "\r\n";
        cdsFace.Next();
      }
      cdsFace.First();
      chosen = GetCopyFace(lines);
      // The rows go through the scratch set because source and target elements are never open
      // together: cdsElement shows one face at a time. The empty style keeps the source's value
      // for now.
      if (!chosen.empty() && cdsFace.Locate("TICKETSTYLE", TZEKValue::Text(chosen)))
        CopyData(cdsElement, cdsCopiedElement, "");
    } catch (...) {
      cdsFace.Locate("TICKETSTYLE", TZEKValue::Text(style));
      cdsFace.EnableControls();
      throw;
    }
    cdsFace.Locate("TICKETSTYLE", TZEKValue::Text(style));
    cdsFace.EnableControls();
    if (!chosen.empty()) {
      // The starting face is current again, so the rows land on it. Copying "1" to "3" reads
      // scratch rows with style "1" and appends them with "3".
      CopyData(cdsCopiedElement, cdsElement, style);
      // Changing nested rows can leave the face in edit; posting it completes the row before Delta
      // is taken.
      if (IsEditing(cdsFace)) cdsFace.Post();
      TCATicketFaceShow service;
      // Delta holds all pending changes of the faces, not just the copied rows. After a refusal
      // they remain pending.
      if (service.SetTicketFace(ContextText(), product, cdsFace.Delta())) {
        cdsFace.MergeChangeLog();
        ShowPromptMessage("复制票版成功！", "Message");
      } else {
        ShowWarningMessage(kFacesNotSavedText, kFacesNotSavedTitle);
      }
    }
  } catch (...) {
    // Closing empties the scratch set. CopyData creates it afresh only when it is closed, so rows
    // left here would be copied again next time.
    cdsCopiedElement.Close();
    throw;
  }
  cdsCopiedElement.Close();
}

// ---------------------------------------------------------------- hint

std::string TCDTicketFaceShow::FaceHint() {
  // An unopened set and a face without sections give the same text.
  if (!cdsSection.Active() || cdsSection.IsEmpty()) return "没有设置分区";
  const int nameField = cdsSection.FieldIndex("SECTIONNAME");
  std::string hint;
  for (int row = 0; row < cdsSection.RecordCount(); ++row) {
    // The separator goes between names only, so two sections give "A\rB" with nothing at the end.
    if (row > 0) hint += "\r";
    hint += cdsSection.RowValue(row, nameField).AsString();
  }
  return hint;
}

}  // namespace zek
