#pragma once
// TCDSaleClassPrivilege: one product's sale-class privileges. Object rows (everybody, a user
// level of a group, a member class) with their grants nested (a sale class and price level
// each, with the two option flags), the look-up lists, the four modes of the window and the
// description shown for each object. Loads and saves through the privilege core.
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include <functional>
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKPrivilegeCore.h"
#include "zek/ui/ZEKDataModule.h"

namespace zek {

class TCDSaleClassPrivilege;
extern TCDSaleClassPrivilege* CDSaleClassPrivilege;

enum TZEKPrivilegeMode : int { pmAdd = 0, pmModify = 1, pmDelete = 2, pmRetrieve = 3 };

// The object types in the order the object tree shows them.
inline constexpr const char* FObjectType[] = {"D", "L", "M"};
inline constexpr const char* kZEKAllUsersObject = "(SYSTEM)";
inline constexpr const char* kPrivilegeAddCaption = "添加销售类别权限";
inline constexpr const char* kPrivilegeEditCaption = "编辑销售类别权限";
// The privilege tree's column captions.
inline constexpr const char* kPrivilegeColumnCaptions[] = {"组", "用户组", "对象类型", "对象", "有效权限", "描述"};

class TCDSaleClassPrivilege : public TZEKDataModule {
public:
  explicit TCDSaleClassPrivilege(QObject* owner = nullptr);
  ~TCDSaleClassPrivilege() override;

  TZEKClientDataSet cdsObject{"cdsObject"};
  TZEKClientDataSet cdsSaleClassPrivilege{"cdsSaleClassPrivilege"};
  TZEKClientDataSet cdsGroupBrief{"cdsGroupBrief"};
  TZEKClientDataSet cdsSaleClassBrief{"cdsSaleClassBrief"};
  TZEKClientDataSet cdsSaleClassLevelBrief{"cdsSaleClassLevelBrief"};
  TZEKClientDataSet cdsMemberClass{"cdsMemberClass"};
  TZEKClientDataSet cdsUserLevel{"cdsUserLevel"};

  TZEKAction* actAdd;
  TZEKAction* actModify;
  TZEKAction* actDel;
  TZEKAction* actRetrieve;
  TZEKAction* actHelp;
  TZEKAction* actExit;
  TZEKAction* actSave;
  TZEKAction* actClose;

  void SetProductCode(const std::string& code);
  void SetCanModify(bool flag) { FCanModify = flag; }
  const std::string& ProductCode() const { return FProductCode; }
  bool CanModify() const { return FCanModify; }
  int Mode() const { return FMode; }
  // The window's editor dialog, run for an add or an edit: true when accepted. Without one,
  // adding and editing change nothing.
  std::function<bool()> OnShowEditor;
  // The running editor ends: saved (true) or not.
  std::function<void(bool saved)> OnEditorDone;
  // What the editor dialog chose, which its save turns into rows: the objects, the grants and
  // options ticked, and whether the objects' privileges are valid.
  TObjectInfoListData ObjectList;
  TSaleClassListData SaleClassList;
  TSaleClassOptionListData OptionList;
  bool ObjectValid = true;

  // The privilege tree a view shows: a row per object as the last refresh found it, which the
  // operations keep up to date; its selection names the object edit and delete act on.
  QStandardItemModel* PrivilegeTree() { return &FPrivilegeTree; }
  QItemSelectionModel* PrivilegeSelection() { return &FPrivilegeSelection; }
  // Fills the tree with the rows read.
  void RefreshPrivilegeTree();

  void GetAllGroupBrief();
  void GetMemberClassBrief();
  void GetSaleClassBrief();
  void GetAllSaleClassLevelBrief();
  bool GroupsLoaded() const { return FGroupsLoaded; }
  bool SaleClassesLoaded() const { return FSaleClassesLoaded; }
  void GetSaleClassPrivilege();
  void SetObjectSaleClassPrivilegeDesc();
  std::string GetDescription(bool multiLine);
  bool CanMemberPrivilegeSet();
  bool LocateSelectedObject();
  std::string GetSelectedGroupCode() const { return FSelGroup; }
  std::string GetSelectedObjectCode() const { return FSelObject; }
  std::string GetSelectedObjectType() const { return FSelType; }
  void ClearSelectedObject() { FSelGroup.clear(), FSelObject.clear(), FSelType.clear(); }
  void SaveObjectSaleClassPrivilege();
  void GetChangeDiscountAndPrintPrivilege(const std::string& saleClassCode, std::string& changeDiscount,
                                          std::string& changePrint);
  // Sends the pending changes; false without any, or when the core refuses them (the
  // changes are then dropped). A failure of the call drops them too and goes on.
  bool SetSaleClassPrivilege();
  std::string GetObjectPrivilegeData(const std::string& groupCode, const std::string& objectCode,
                                     const std::string& objectType);
  void ShowEditor();

  void actAddExecute(TZEKAction&);
  void actModifyExecute(TZEKAction&);
  void actDelExecute(TZEKAction&);
  void actRetrieveExecute(TZEKAction&);
  void actSaveExecute(TZEKAction&);
  void actCloseExecute(TZEKAction&);
  void actUpdate(TZEKAction&);

protected:
  // The context text of every core call.
  void ContextChanged() override { FContext = ctx.AsString(); }

private:
  // The rows as the server has them, after a save that did not go through.
  void ReloadRows();
  bool LocateObject(const std::string& group, const std::string& object, const std::string& type);
  void AppendGrants();
  static std::string OptionsText(TZEKClientDataSet& grant);

  std::string FContext;
  std::string FProductCode;
  bool FCanModify = false;
  int FMode = pmRetrieve;
  std::string FSelGroup, FSelObject, FSelType;
  bool FGroupsLoaded = false;
  bool FSaleClassesLoaded = false;
  bool FEditing = false;  // the editor runs
  QStandardItemModel FPrivilegeTree;
  QItemSelectionModel FPrivilegeSelection{&FPrivilegeTree};
  TZEKGlobalInstance<TCDSaleClassPrivilege> FGlobal{CDSaleClassPrivilege, this};
};

}  // namespace zek
