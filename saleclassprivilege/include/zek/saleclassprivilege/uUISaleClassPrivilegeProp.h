#pragma once
// The property dialog of the privilege window: whom to grant (object tree) and which sale
// classes, price levels and options (sale-class tree). Ticking a node adds its objects or
// grants to the module's lists, unticking takes them out; a parent takes each of its shown
// leaves along.
#include <string>

#include "zek/domain/product/ZEKPrivilegeCore.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zek {

class TCDSaleClassPrivilege;
class TUISaleClassPrivilegeProp;
extern TUISaleClassPrivilegeProp* UISaleClassPrivilegeProp;

class TUISaleClassPrivilegeProp : public TZEKDialog {
  Q_OBJECT
public:
  TUISaleClassPrivilegeProp(TCDSaleClassPrivilege* module, QWidget* parent = nullptr);
  ~TUISaleClassPrivilegeProp() override;

  QTreeWidget* VST_Object;
  QTreeWidget* VST_SaleClass;
  QCheckBox* chkValid;
  QPushButton* btnOK;
  QPushButton* btnClose;

  // The module's lists, which the ticks fill.
  TObjectInfoListData& ObjectList;
  TSaleClassListData& SaleClassList;
  TSaleClassOptionListData& OptionList;

  // The entry of an object-tree node; false when the node stands for no object.
  static bool GetObjectInfoData(const QTreeWidgetItem* node, TObjectInfoData& entry);
  // The entry of a sale-class-tree node; an option child also sets its flag in the class's
  // option entry. False when the node stands for no grant.
  bool GetSaleClassInfoData(const QTreeWidgetItem* node, const std::string& flag, TSaleClassInfoData& entry);

  void ObjectFillData();
  void FillData();
  void GetSaleClassListAndOptionData();

  // Nodes by their shown path of texts ("用户等级/城市票务中心/普通用户"), for tests and
  // the window's checks.
  QTreeWidgetItem* FindNode(QTreeWidget* tree, const std::string& path) const;
  // Ticks or clears a node as the user's click does.
  void SetChecked(QTreeWidgetItem* node, bool checked);

protected:
  void FormShow() override;

private:
  void VST_ObjectChecked(QTreeWidgetItem* node);
  void VST_SaleClassChecked(QTreeWidgetItem* node);
  QTreeWidgetItem* AddObjectNode(QTreeWidgetItem* parent, const TObjectNodeData& data, const std::string& text,
                                 bool withChildren);
  void doFillData(QTreeWidgetItem* root, const std::string& saleClassCode);

  TCDSaleClassPrivilege* FModule;
  bool FFilling = false;
  TZEKGlobalInstance<TUISaleClassPrivilegeProp> FGlobal{UISaleClassPrivilegeProp, this};
};

}  // namespace zek
