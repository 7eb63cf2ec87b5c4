#pragma once
// The window "销售政策权限制定": one product's privilege objects in a tree of six columns, with
// the buttons of the data module's actions. The control-center tool "SaleClassPrivilege"
// ("销售权限") of the product window opens it.
#include <string>

#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QPushButton;
class QStandardItem;
class QTreeView;

namespace zek {

class TCDSaleClassPrivilege;
class TUISaleClassPrivilege;
class IProductDSWrapper;
extern TUISaleClassPrivilege* UISaleClassPrivilege;

inline constexpr const char* kSaleClassPrivilegeTool = "SaleClassPrivilege";
inline constexpr const char* kSaleClassPrivilegeToolCaption = "销售权限";
inline constexpr const char* kSaleClassPrivilegeCaption = "销售政策权限制定";

class TUISaleClassPrivilege : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUISaleClassPrivilege(QWidget* parent = nullptr);
  ~TUISaleClassPrivilege() override;

  QTreeView* VST_Privilege;  // shows the module's privilege tree
  QPushButton* btnAdd;
  QPushButton* btnModify;
  QPushButton* btnDel;
  QPushButton* btnRetrieve;
  QPushButton* btnHelp;
  QPushButton* btnExit;

  TCDSaleClassPrivilege* DataModule() const { return FModule; }
  void SetProductCode(const std::string& code);
  void SetCanModify(bool flag);
  // The hint of a node: the object's description, a line per sale class.
  std::string VST_PrivilegeGetHint(const QStandardItem* node);
  void VST_PrivilegeRefresh();

protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void FitDescriptionColumn();

  TCDSaleClassPrivilege* FModule;
  std::string FProductCode;
  bool FCanModify = false;
  TZEKGlobalInstance<TUISaleClassPrivilege> FGlobal{UISaleClassPrivilege, this};
};

// The tool's routines, as the package registers them.
void SaleClassPrivilegeExecute(TZEKContext& context, IProductDSWrapper& wrapper);
bool SaleClassPrivilegeEnabled(TZEKContext& context, IProductDSWrapper& wrapper);

}  // namespace zek
