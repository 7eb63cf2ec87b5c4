#pragma once
// TCDTicketFaceShow: the data module of the face list. It reads and writes the faces of one
// product through the face service (faces with their element and section rows nested), holds
// the sample ticket the designer draws and prints, the product's sections and section groups,
// the printer and picture lists of the designer, and runs the section dialog and the face copy.
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zek {

// The bar code of a sample ticket: letters, so no issued ticket (digits only) has it.
inline constexpr const char* kZEKSampleBarCode = "SAMPLE-000000";

class TUISetTicketFaceSection;

// What the clerk is told when the server keeps the faces as they were (SetTicketFace false).
inline constexpr const char* kFacesNotSavedText =
    "票版没有保存！只有演出的创建者在演出新建或修改许可时才能修改票版。修改仍未保存。";
inline constexpr const char* kFacesNotSavedTitle = "警告";
// The refusal of a tenth face: the style is one character, "1" to "9".
inline constexpr const char* kNoMoreFacesText = "一个演出最多有9种票版，不能再新建票版。";

class TCDTicketFaceShow : public TZEKDataModule {
public:
  explicit TCDTicketFaceShow(QObject* owner = nullptr);
  ~TCDTicketFaceShow() override;

  // Face rows with their element and section rows nested (STYLENAME and SECTIONNAME calculated).
  TZEKClientDataSet cdsFace{"cdsFace"};
  TZEKClientDataSet cdsElement{"cdsElement"};
  TZEKClientDataSet cdsSection{"cdsSection"};
  // The ticket-data row the designer shows and prints.
  TZEKClientDataSet cdsTicket{"cdsTicket"};
  // The product's sections (SECTIONCODE, CNAME, TTC_SectionGroupCode) and section groups.
  TZEKClientDataSet cdsSections{"cdsSections"};
  TZEKClientDataSet cdsSectionGroups{"cdsSectionGroups"};
  // The designer's lists: pictures of images/ and the shell's printers.
  TZEKClientDataSet cdsGlyph{"cdsGlyph"};
  TZEKClientDataSet cdsPrinter{"cdsPrinter"};
  // Scratch rows of the face copy.
  TZEKClientDataSet cdsCopiedElement{"cdsCopiedElement"};

  TZEKDataSource* dsFace;
  TZEKDataSource* dsElement;
  TZEKDataSource* dsSection;
  TZEKDataSource* dsTicket;
  TZEKDataSource* dsGlyph;
  TZEKDataSource* dsPrinter;

  TZEKAction* actRetrieve;  // 刷新
  TZEKAction* actInsert;    // 新建
  TZEKAction* actModify;    // 编辑
  TZEKAction* actDelete;    // 删除
  TZEKAction* actHelp;      // 帮助
  TZEKAction* actCopyFace;  // 复制
  TZEKAction* actOK;        // the section dialog's 确定
  TZEKAction* actCancel;    // the section dialog's 关闭

  std::string ContextText() const { return ctx.AsString(); }
  void SetProductCode(const std::string& code) { FProductCode = code; }
  const std::string& ProductCode() const { return FProductCode; }
  void SetHappenTime(double days) { FHappenTime = days; }
  double HappenTime() const { return FHappenTime; }
  void SetCanModify(bool canModify) { FCanModify = canModify; }
  bool CanModify() const { return FCanModify; }

  // ---- service calls ----
  void GetTicketFace();
  // Sends the change set of the faces (nested rows included); true = saved and merged,
  // false = the server kept the faces as they were and the changes stay pending.
  bool SetTicketFace();
  // SetTicketFace, and when the server keeps the faces as they were the clerk is told.
  bool SaveFaces();
  void GetSampleTicket();
  void GetSections();
  void GetSectionGroups();

  // ---- designer ----
  void FillGlyphName();
  void FillPrinterName();
  // Shows the designer for the current face; anything but its OK cancels every pending
  // change of the faces.
  void ShowEditor();
  // Whether the face rows hold changes the designer's OK would save.
  bool FacesHaveChanges() const;

  // ---- section dialog ----
  // Shows the section dialog for the current face.
  void ShowSectionDialog();
  void InitVST_Sections(QTreeWidget* tree);
  void RefreshVST_Sections(QTreeWidget* tree);
  void FillData(QTreeWidget* tree);
  void GetSetedSection();
  // The check event of a tree node: a ticked node's line joins the selection list, a
  // cleared one leaves it.
  void SectionNodeChecked(QTreeWidgetItem* node);
  // "code=type" lines of the groups and sections chosen in the section dialog.
  const std::vector<std::string>& SetedSection() const { return FSetedSection; }

  // ---- face copy ----
  // Lines "name=value"; the value of the entry the clerk chose, empty when none.
  std::string GetCopyFace(const std::string& lines);
  // Appends a copy of every source element row to the target (created empty when closed),
  // with TICKETSTYLE := style when style is not empty.
  void CopyData(TZEKClientDataSet& source, TZEKClientDataSet& target, const std::string& style);

  // The face list's hint for the current face: its section names, one a line.
  std::string FaceHint();

  // Every data field of the faces read-only, or writable again.
  void SetFaceFieldsReadOnly(bool readOnly);

  // The window that dialogs of this module open over.
  QWidget* OwnerWindow() const;

private:
  std::string CurrentStyle();
  void actRetrieveExecute();
  void actInsertExecute();
  void actModifyExecute();
  void actDeleteExecute();
  void actCopyFaceExecute();
  void actOKExecute();
  void SectionGroupsSectionsFill(QTreeWidget* tree, QTreeWidgetItem* root);
  void SectionsOfNotGroupFillData(QTreeWidget* tree, QTreeWidgetItem* root);
  bool FaceHasSection(const std::string& type, const std::string& code);

  std::string FProductCode;
  double FHappenTime = 0;
  bool FCanModify = false;
  std::vector<std::string> FSetedSection;
  TZEKGlobalInstance<TCDTicketFaceShow> FGlobal;
};

extern TCDTicketFaceShow* CDTicketFaceShow;

// The section dialog, made on first use for the module of the face list.
TUISetTicketFaceSection* UISetTicketFaceSection();

}  // namespace zek
