#pragma once
// TCDProductShow: the product window's data module. It holds the product rows (with their
// look-ups and the nested prices, which are never sent back), the search row, the status
// table and the look-up lists, the export copy, the record, query, workflow and tool
// actions, and every remote call of the product windows.
#include <memory>
#include <string>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKProductShowOperation.h"
#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/services/ZEKCAProductShow.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

namespace zek {

class TProductPropDialog;

class TCDProductShow : public TZEKDataModule {
public:
  explicit TCDProductShow(QObject* owner = nullptr);
  ~TCDProductShow() override;

  // Look-up lists first: the product rows' look-up fields point at them.
  TZEKClientDataSet cdsStatus{"cdsStatus"};
  TZEKClientDataSet cdsProductClass{"cdsProductClass"};
  TZEKClientDataSet cdsPlace{"cdsPlace"};
  TZEKClientDataSet cdsGroupBrief{"cdsGroupBrief"};
  TZEKClientDataSet cdsOwnerGroupBrief{"cdsOwnerGroupBrief"};
  TZEKClientDataSet cdsUserBrief{"cdsUserBrief"};
  TZEKClientDataSet cdsEntrepreneurProperty{"cdsEntrepreneurProperty"};
  TZEKClientDataSet cdsProSaleClass{"cdsProSaleClass"};
  TZEKClientDataSet cdsProductProperty{"cdsProductProperty"};
  TZEKClientDataSet cdsAuditUser{"cdsAuditUser"};
  TZEKClientDataSet cdsIssueUser{"cdsIssueUser"};
  TZEKClientDataSet cdsSearch{"cdsSearch"};
  TZEKClientDataSet cdsProduct{"cdsProduct"};
  TZEKClientDataSet cdsProductPrice{"cdsProductPrice"};
  TZEKClientDataSet ExportDataSet{"ExportDataSet"};

  TZEKDataSource* dsProduct;
  TZEKDataSource* dsSearch;
  TZEKDataSource* dsStatus;
  TZEKDataSource* dsProductClass;
  TZEKDataSource* dsPlace;
  TZEKDataSource* dsGroupBrief;
  TZEKDataSource* dsOwnerGroupBrief;
  TZEKDataSource* dsEntrepreneurProperty;
  TZEKDataSource* dsProSaleClass;
  TZEKDataSource* dsProductProperty;

  // Record, query, export and help actions live in ActionList1.
  TZEKAction* actAdd;
  TZEKAction* actCopy;
  TZEKAction* actModifiy;
  TZEKAction* actDel;
  TZEKAction* actLookup;
  TZEKAction* actProductIntro;
  TZEKAction* actRetrieve;
  TZEKAction* actReset;
  TZEKAction* actExportExcel;
  TZEKAction* actHelp;
  TZEKAction* actBatchModify;

  TZEKActionList* actListProductOpteration;
  TZEKAction* actSubmitToAudit;
  TZEKAction* actAudit;
  TZEKAction* actIssue;
  TZEKAction* actCancelProduct;
  TZEKAction* actAllowModify;
  TZEKAction* actOverModify;

  TZEKActionList* actListSnapIn;
  TZEKAction* actTicketTemplit;
  TZEKAction* actSeatEdit;
  TZEKAction* actTicketPrice;
  TZEKAction* actTicketPartition;
  TZEKAction* actReserveTicket;
  TZEKAction* actReservePrivilege;
  TZEKAction* actTicketFace;
  TZEKAction* actPrivilegeShow;
  TZEKAction* actSaleClass;
  TZEKAction* actSaleClassPrivilege;
  TZEKAction* actMaxSaleTicketNum;
  TZEKAction* actOrderTimeInfo;
  TZEKAction* actStatistics;

  // Binds the wrapper, the operation object and the tool service, loads the lists and
  // runs the first query.
  void Initialize();
  void InitializeDataSet();
  std::string GetContext() const { return ctx.AsString(); }
  // The criteria checked, then the products of the search row.
  void QueryProduct();
  void GetProduct(const std::string& criteria);
  // Sends the product rows' changes; on any failure they are cancelled and the error goes on.
  void UpdateProduct();
  std::string GetProductCode();
  void SetCanModify(bool value);
  bool CanModify() const { return FCanModify; }
  // The result field of the list's row whose key field equals the value exactly; empty
  // when none. The list's current row stays.
  std::string GetLookUpFieldData(TZEKClientDataSet& list, const std::string& keyField,
                                 const std::string& resultField, const std::string& keyValue);
  // The export copy: the product rows the list shows.
  void FillExportDataSet();

  std::shared_ptr<IProductDSWrapper> Wrapper() const { return FWrapper; }
  IProductOperationBase& Operation() { return *FOperation; }
  IpsCtrlCenterSnapInExecute& SnapInService() { return *FSnapInService; }
  TProductPropDialog& PropDialog() { return *FPropDialog; }

  // Data-set events.
  void cdsProductNewRecord(TZEKClientDataSet& ds);
  void cdsProductBeforePost(TZEKClientDataSet& ds);
  bool cdsProductFilterRecord(TZEKClientDataSet& ds);
  void cdsProductCalcFields(TZEKClientDataSet& ds);
  void ExportDataSetCalcFields(TZEKClientDataSet& ds);

  void actRetrieveExecute();
  void actResetExecute();
  void actDelExecute();

private:
  void DeclareProductFields(TZEKClientDataSet& ds, bool forExport);
  void MakeActions();
  void WorkflowAction(TZEKAction* action, TZEKProductStep step);
  template <class I>
  void BindWorkflow(TZEKAction* action);
  void ToolAction(TZEKAction* action, const std::string& toolName);
  void RecordAction(TZEKAction* action, const std::function<void()>& run);
  void LoadList(TZEKClientDataSet& list, const std::string& packet, bool notSetRow);
  void actTicketTemplitExecute();
  void actSeatEditExecute();
  bool Rows();
  bool IsCreator();

  TCAProductShow FCAProductShow;
  std::unique_ptr<TProductPropDialog> FPropDialog;
  std::shared_ptr<IProductDSWrapper> FWrapper;
  std::shared_ptr<IProductOperationBase> FOperation;
  std::shared_ptr<TpsCtrlCenterSnapInService> FSnapInService;
  bool FCanModify = true;
  TZEKGlobalInstance<TCDProductShow> FGlobal;
};

extern TCDProductShow* CDProductShow;

}  // namespace zek
