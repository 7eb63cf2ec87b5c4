/*
 * Holds the product list, its search row, the lookup lists and the actions behind the
 * show-management window. The constructor declares fields, handlers and actions but loads nothing;
 * Initialize then connects the wrapper and the services and fills the lists, ending with a first
 * query. Queries go from cdsSearch through QueryProduct and GetProduct into cdsProduct, and edits
 * go back through UpdateProduct as a delta. The actions, the property dialog and the services all
 * reach the current product through FWrapper, which points at cdsProduct once Initialize has run.
 * ExportDataSet is a second layout of the same rows, refilled each time the export starts.
 */
#include "zek/product/uCDProductShow.h"

#include "zek/data/ZEKFieldText.h"
#include "zek/domain/seatmap/uUIMapSectionShow.h"
#include "zek/foundation/cp936text.h"
#include "zek/product/uUIProductIntroShow.h"
#include "zek/product/uUIProductPropShow.h"
#include "zek/product/uUISelectExportColumn.h"
#include "zek/support/clock.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/modal_runner.h"

namespace zek {

TCDProductShow* CDProductShow = nullptr;

namespace {

using FT = TZEKFieldType;

TZEKFieldDef Text(const char* name, int size, const char* label = "") {
  return TZEKFieldDef(name, FT::String, size).Label(label);
}
TZEKFieldDef Time(const char* name, const char* label = "") { return TZEKFieldDef(name, FT::DateTime).Label(label); }
TZEKFieldDef Int(const char* name, const char* label = "") { return TZEKFieldDef(name, FT::Integer).Label(label); }
// Takes the definition by value, so it can wrap a temporary inside an initializer list without
// touching a definition used elsewhere.
TZEKFieldDef Width(TZEKFieldDef def, int width) {
  def.DisplayWidth = width;
  return def;
}

// Replaces whatever fields the data set had. The order of defs is the order in which the fields
// are added, so moving an entry moves its index as well.
void Declare(TZEKClientDataSet& ds, std::vector<TZEKFieldDef> defs) {
  ds.ClearFields();
  for (auto& d : defs) ds.AddField(d);
}

// A size of zero or less means no limit and returns the text unchanged; otherwise the field size
// is the limit given to Cp936Truncate.
std::string Fit(const std::string& text, int size) {
  return size > 0 ? Cp936Truncate(text, static_cast<std::size_t>(size)) : text;
}

// Calculated texts are joined or looked up and can outgrow their field, so they are cut to the
// field's declared size before being stored.
void SetCalc(TZEKClientDataSet& ds, const char* name, const std::string& text) {
  TZEKField f = ds.FieldByName(name);
  f.SetAsString(Fit(text, f.Size()));
}

// Level "A" and "C" see every product; the others those they created, audited or published.
bool LevelAccepts(const TZEKContext& ctx, TZEKClientDataSet& ds) {
  // Used by both the list filter and the export filter, so the two follow one rule. A change here
  // affects what is shown and what is exported.
  const std::string& level = ctx.LoginUserLevel();
  if (level == "A" || level == "C") return true;
  const std::string& user = ctx.LoginUserCode();
  return ZEKRowFieldText(ds, "ISSUEUSER") == user || ZEKRowFieldText(ds, "CHECKUSER") == user ||
         ZEKRowFieldText(ds, "CREATEUSER") == user;
}

}  // namespace

TCDProductShow::TCDProductShow(QObject* owner)
    : TZEKDataModule(owner, "CDProductShow", "演出管理"), FGlobal(CDProductShow, this) {
  Declare(cdsStatus, {Text("StatusCode", 1), Text("Status", 12)});
  Declare(cdsSearch, {Text("ProductName", 64, "演出名称"), Text("ProductClassCode", 12), Text("PlaceCODE", 8),
                      Time("BHappenTime"), Time("EHappenTime"), Text("StatusCode", 1), Text("CITYCODE", 8)});
  Declare(cdsAuditUser, {Text("USERCODE", 8).MakeRequired(), Text("CNAME", 20), Text("ENAME", 20)});
  Declare(cdsIssueUser, {Text("USERCODE", 10), Text("CNAME", 20), Text("ENAME", 20)});
  // The two sets share the column names but not the order, the visible columns or the lists behind
  // the auditor and publisher names.
  DeclareProductFields(cdsProduct, false);
  DeclareProductFields(ExportDataSet, true);
  // The price rows come from the nested SQLPrice field, which only the non-export layout declares;
  // that is why this follows the declaration of cdsProduct.
  cdsProductPrice.SetDataSetField(&cdsProduct, "SQLPrice");

  cdsProduct.OnNewRecord = [this](TZEKClientDataSet& ds) { cdsProductNewRecord(ds); };
  cdsProduct.BeforePost = [this](TZEKClientDataSet& ds) { cdsProductBeforePost(ds); };
  cdsProduct.OnFilterRecord = [this](TZEKClientDataSet& ds) { return cdsProductFilterRecord(ds); };
  cdsProduct.OnCalcFields = [this](TZEKClientDataSet& ds) { cdsProductCalcFields(ds); };
  ExportDataSet.OnCalcFields = [this](TZEKClientDataSet& ds) { ExportDataSetCalcFields(ds); };
  ExportDataSet.OnFilterRecord = [this](TZEKClientDataSet& ds) { return LevelAccepts(ctx, ds); };

  dsProduct = new TZEKDataSource(&cdsProduct, this);
  dsSearch = new TZEKDataSource(&cdsSearch, this);
  dsStatus = new TZEKDataSource(&cdsStatus, this);
  dsProductClass = new TZEKDataSource(&cdsProductClass, this);
  dsPlace = new TZEKDataSource(&cdsPlace, this);
  dsGroupBrief = new TZEKDataSource(&cdsGroupBrief, this);
  dsOwnerGroupBrief = new TZEKDataSource(&cdsOwnerGroupBrief, this);
  dsEntrepreneurProperty = new TZEKDataSource(&cdsEntrepreneurProperty, this);
  dsProSaleClass = new TZEKDataSource(&cdsProSaleClass, this);
  dsProductProperty = new TZEKDataSource(&cdsProductProperty, this);

  // The handlers made here capture this and read FWrapper, FOperation and FSnapInService only when
  // they run, so the actions can be built before those members are set below.
  MakeActions();

  FPropDialog = std::make_unique<TProductPropDialog>(*this);
  // The module, its dialog and later both services work on this one wrapper. It gets cdsProduct
  // only in Initialize.
  FWrapper = GetProductWrapperIntf();
  FPropDialog->SetWrapper(FWrapper);
  FOperation = CreateIntf<TProductOperation>();
  FSnapInService = CreateIntf<TpsCtrlCenterSnapInService>();
  _pssiPackageMngIntf().NotifyCreated("ZEKUIProductShow");
}

TCDProductShow::~TCDProductShow() {
  // The wrapper is detached only if it still points at this module's rows; a data set put there by
  // someone else is left alone.
  _pssiPackageMngIntf().NotifyDestroyed("ZEKUIProductShow");
  // The shared wrapper must not keep pointing at rows that are going.
  if (FWrapper && FWrapper->GetProductDataSet() == &cdsProduct) FWrapper->SetProductDataSet(nullptr);
  // Both services were given FWrapper in Initialize, so they are released before this module lets
  // go of the wrapper itself.
  FSnapInService.reset();
  FOperation.reset();
  FWrapper.reset();
  FPropDialog.reset();
  ClearRegList();
}

// Builds one of two layouts over the same product columns. The export layout returns early; the
// list layout starts from the same first two columns and appends its own. A column added to one
// branch does not appear in the other, so a new product column normally has to be entered twice.
void TCDProductShow::DeclareProductFields(TZEKClientDataSet& ds, bool forExport) {
  auto hidden = [](TZEKFieldDef d) { return d.Hidden(); };
  // Here key is the code column of the product row, listKey the matching column in the list, and
  // result the column whose text is shown. For PLACENAME, the row's PLACECODE is matched with
  // PLACECODE in cdsPlace and the row shows that place's CNAME.
  auto lookup = [&](const char* name, int size, const char* label, TZEKClientDataSet* list, const char* key,
                    const char* listKey, const char* result) {
    return TZEKFieldDef(name, FT::String, size).Label(label).Lookup(list, key, listKey, result);
  };
  // The export resolves auditors and publishers from their own user lists, while the list layout
  // uses cdsUserBrief for both. The key column is spelled differently in those lists, so userKey
  // has to change together with them.
  TZEKClientDataSet* checkList = forExport ? &cdsAuditUser : &cdsUserBrief;
  TZEKClientDataSet* issueList = forExport ? &cdsIssueUser : &cdsUserBrief;
  const char* userKey = forExport ? "USERCODE" : "UserCode";

  std::vector<TZEKFieldDef> shown = {
      Width(Text("CNAME", 64, "名称(中文)").MakeRequired(), 30),
      Width(lookup("PLACENAME", 64, "上演剧场", &cdsPlace, "PLACECODE", "PLACECODE", "CNAME").MakeRequired(), 16),
  };
  if (forExport) {
    // The export's columns in the order its list offers them; the rest follow hidden.
    shown.push_back(Text("CalHappenTime", 20, "上演时间").InternalCalc());
    shown.push_back(lookup("SSTATUSNAME", 12, "演出状态", &cdsStatus, "STATUS", "StatusCode", "Status"));
    shown.push_back(lookup("CREATEUSERNAME", 20, "创 建 人", &cdsUserBrief, "CREATEUSER", "UserCode", "CNAME"));
    shown.push_back(lookup("CHECKUSERNAME", 20, "审 核 人", checkList, "CHECKUSER", userKey, "CNAME"));
    shown.push_back(lookup("ISSUEUSERNAME", 20, "发布人", issueList, "ISSUEUSER", userKey, "CNAME"));
    shown.push_back(lookup("PRODUCTOWNERGROUPNAME", 64, "所属票务中心", &cdsOwnerGroupBrief, "PRODUCTOWNERGROUP",
                           "GROUPCODE", "CNAME"));
    shown.push_back(lookup("PLACEGROUPNAME", 64, "剧场所属组", &cdsGroupBrief, "PLACEGROUP", "GROUPCODE", "CNAME"));
    shown.push_back(lookup("PRODUCTCLASSNAME", 64, "演出类别", &cdsProductClass, "PRODUCTCLASSCODE",
                           "PRODUCTCLASSCODE", "CNAME"));
    shown.push_back(Text("ENAME", 64, "名称(英文)"));
    shown.push_back(Text("CalSaleBeginTime", 20, "售票开始时间").InternalCalc());
    shown.push_back(Text("CalSaleEndTime", 20, "售票截止时间").InternalCalc());
    shown.push_back(lookup("CREATEGROUPNAME", 64, "创建人所属组", &cdsGroupBrief, "CREATEGROUP", "GROUPCODE", "CNAME"));
    shown.push_back(Text("ORDERNO", 8, "场 次 号"));
    shown.push_back(Text("ENTREPRENEUR", 64, "主 办 方"));
    shown.push_back(Text("UNDERTAKER", 64, "承 办 方"));
    shown.push_back(Text("FOOTAGE", 32, "片    长"));
    shown.push_back(Text("URL", 64, "网    址"));
    shown.push_back(Text("CHINESEURL", 256, "演出介绍(中文)网址"));
    shown.push_back(Text("ENGLISHURL", 256, "演出介绍(英文)网址"));
    shown.push_back(Text("CalPointedEntrepreneur", 64, "指定主办方").Calculated());
    shown.push_back(Text("CalProductPro", 10, "演出性质").Calculated());
    shown.push_back(Text("CalSaleClass", 10, "销售方式").Calculated());
    shown.push_back(Text("CalEntrepreneurPro", 10, "经营性质").Calculated());
    // These raw columns stay hidden but must be declared, because the visible ones are derived
    // from them: SSTATUSNAME needs STATUS, CalHappenTime needs HAPPENTIME, and CalSaleClass needs
    // PRODUCTSALECLASSCODE.
    for (const auto& d : {Time("HAPPENTIME", "上演时间"), Text("NODECODE", 2), Text("DOMAINCODE", 1, "领域"),
                          Text("MAPCODE", 8, "座位图"), Text("PRODUCTCLASSCODE", 4, "演出类别"),
                          Text("PRODUCTCODE", 8, "编号"), Text("PLACECODE", 5), Text("PRODUCTOWNERGROUP", 5),
                          Text("PLACEGROUP", 5), Time("SALEBEGINTIME", "售票开始时间"),
                          Time("SALEENDTIME", "售票截止时间"), Int("SEATAMOUNT", "座位数量"),
                          Int("SALEDAMOUNT", "已售数量"), Text("CREATEUSER", 8), Text("CREATEGROUP", 5),
                          Text("CHECKUSER", 8), Text("ISSUEUSER", 8), Text("STATUS", 1, "状态"),
                          Text("ISREGIE", 1, "本场专卖"), Text("HASPRINTED", 1), Int("BOOKINGAMOUNT", "已订数量"),
                          Int("HOLDEDAMOUNT", "保留数量"), Int("GIFTAMOUNT", "赠票数量"),
                          Text("PRODUCTINTRO", 1024, "演出介绍"), Text("USERREGType", 20, "售票时保存客户信息"),
                          Text("POINTEDENTREPRENEUR", 5, "指定主办方"), Text("ENTREPRENEURPROPERTYCODE", 4, "经营性质"),
                          Text("PRODUCTSALECLASSCODE", 4, "销售方式"), Text("PRODUCTPROPERTYCODE", 4, "演出性质")})
      shown.push_back(hidden(d));
    Declare(ds, shown);
    return;
  }
  std::vector<TZEKFieldDef> defs = shown;
  // Entries without hidden() are the visible columns. The three user names are hidden lookups
  // feeding the visible CAL... fields, which cdsProductCalcFields joins with the user code.
  // MakeRequired matters beyond display: cdsProductBeforePost walks these definitions and refuses
  // a row in which a required field is empty.
  const std::vector<TZEKFieldDef> rest = {
      Width(Time("HAPPENTIME", "上演时间").MakeRequired(), 20),
      lookup("SSTATUSNAME", 12, "演出状态", &cdsStatus, "STATUS", "StatusCode", "Status"),
      hidden(lookup("CREATEUSERNAME", 20, "", &cdsUserBrief, "CREATEUSER", "UserCode", "CNAME")),
      Width(Text("CALCREATEUSERNAME", 80, "创 建 人").InternalCalc(), 20),
      hidden(lookup("CHECKUSERNAME", 20, "", checkList, "CHECKUSER", userKey, "CNAME")),
      Width(Text("CALCHECKUSERNAME", 80, "审 核 人").InternalCalc(), 20),
      hidden(lookup("ISSUEUSERNAME", 20, "", issueList, "ISSUEUSER", userKey, "CNAME")),
      Width(Text("CALISSUEUSERNAME", 80, "发布人").InternalCalc(), 20),
      Width(lookup("PRODUCTOWNERGROUPNAME", 64, "所属票务中心", &cdsOwnerGroupBrief, "PRODUCTOWNERGROUP", "GROUPCODE",
                   "CNAME"),
            30),
      Width(lookup("PLACEGROUPNAME", 64, "剧场所属组", &cdsGroupBrief, "PLACEGROUP", "GROUPCODE", "CNAME"), 30),
      hidden(Text("NODECODE", 2).MakeRequired()),
      hidden(Text("DOMAINCODE", 1, "领域")),
      hidden(Text("MAPCODE", 8, "座位图")),
      hidden(Text("PRODUCTCLASSCODE", 4, "演出类别").MakeRequired()),
      hidden(lookup("PRODUCTCLASSNAME", 64, "演出类别", &cdsProductClass, "PRODUCTCLASSCODE", "PRODUCTCLASSCODE",
                    "CNAME")),
      hidden(Text("PRODUCTCODE", 8, "编号")),
      hidden(Text("ENAME", 64, "名称(英文)")),
      hidden(Text("PLACECODE", 5).MakeRequired()),
      hidden(Text("PRODUCTOWNERGROUP", 5)),
      hidden(Text("PLACEGROUP", 5)),
      hidden(Time("SALEBEGINTIME", "售票开始时间").MakeRequired()),
      hidden(Time("SALEENDTIME", "售票截止时间").MakeRequired()),
      hidden(Int("SEATAMOUNT", "座位数量")),
      hidden(Int("SALEDAMOUNT", "已售数量")),
      hidden(Text("CREATEUSER", 8)),
      hidden(Text("CREATEGROUP", 5)),
      hidden(lookup("CREATEGROUPNAME", 64, "创建人所属组", &cdsGroupBrief, "CREATEGROUP", "GROUPCODE", "CNAME")),
      hidden(Text("CHECKUSER", 8)),
      hidden(Text("ISSUEUSER", 8)),
      hidden(Text("STATUS", 1, "状态")),
      hidden(Text("ISREGIE", 1, "本场专卖").MakeRequired()),
      hidden(Text("HASPRINTED", 1)),
      hidden(Text("ORDERNO", 8, "场 次 号")),
      hidden(Text("ENTREPRENEUR", 64, "主 办 方")),
      hidden(Text("UNDERTAKER", 64, "承 办 方")),
      hidden(Text("FOOTAGE", 32, "片    长")),
      hidden(Int("BOOKINGAMOUNT", "已订数量")),
      hidden(Int("HOLDEDAMOUNT", "保留数量")),
      hidden(Int("GIFTAMOUNT", "赠票数量")),
      hidden(Text("URL", 64, "网    址")),
      hidden(Text("CHINESEURL", 256, "演出介绍(中文)网址")),
      hidden(Text("ENGLISHURL", 256, "演出介绍(英文)网址")),
      hidden(Text("PRODUCTINTRO", 1024, "演出介绍")),
      hidden(Text("USERREGType", 20, "售票时保存客户信息")),
      hidden(Text("POINTEDENTREPRENEUR", 5, "指定主办方")),
      // Prices come along for the tools; they are never sent back.
      hidden(TZEKFieldDef("SQLPrice", FT::DataSet)
                 .Nested({Text("NODECODE", 2), Text("PRODUCTCODE", 8), Text("PRICELEVEL", 1),
                          TZEKFieldDef("PRICE", FT::Float), Text("VIPMARK", 64)})
                 .Flags(0)),
      hidden(Text("ENTREPRENEURPROPERTYCODE", 4, "经营性质")),
      hidden(Text("PRODUCTSALECLASSCODE", 4, "销售方式")),
      hidden(Text("PRODUCTPROPERTYCODE", 4, "演出性质")),
  };
  // Appending keeps name and theatre as the first two columns in this layout, as they are in the
  // export.
  defs.insert(defs.end(), rest.begin(), rest.end());
  Declare(ds, defs);
}

// ---------------------------------------------------------------- actions

void TCDProductShow::RecordAction(TZEKAction* action, const std::function<void()>& run) {
  // Wraps the actions that open a dialog on the product. The callback is captured by value because
  // it runs long after this call has returned. The dialog is given FWrapper again before every
  // run, so it works on this module's wrapper whatever it was set to in between.
  action->OnExecute = [this, run](TZEKAction&) {
    TZEKHourglass hourglass;
    FPropDialog->SetWrapper(FWrapper);
    try {
      run();
    } catch (const std::exception& e) {
      // The hourglass object lives outside the try block and would still be active here, so the
      // pointer is restored before the message box waits for the user.
      hourglass.Restore();
      ShowErrorMessage(e.what(), "Error");
    }
  };
}

// True only if the wrapper exists, has a data set, and that set is open and holds at least one
// row. The update handlers use it to disable actions on an empty list.
bool TCDProductShow::Rows() {
  TZEKClientDataSet* ds = FWrapper ? FWrapper->GetProductDataSet() : nullptr;
  return ds && ds->Active() && !ds->IsEmpty();
}

// Compares the creator of the wrapper's current product with the logged-in user; without a wrapper
// nobody counts as the creator.
bool TCDProductShow::IsCreator() { return FWrapper && FWrapper->GetCreateUser() == ctx.LoginUserCode(); }

// Binds an action to one workflow step, chosen by the interface type I. The step itself decides
// whether it is enabled and what it does, so status rules for these actions are not kept here.
// FOperation must have been set up by Initialize to know the context and the product.
template <class I>
void TCDProductShow::BindWorkflow(TZEKAction* action) {
  action->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(ZEKProductOperationAs<I>(*FOperation).OperationEnabled()); };
  action->OnExecute = [this](TZEKAction& a) {
    TZEKHourglass hourglass;
    try {
      ZEKProductOperationAs<I>(*FOperation).ExecuteOperation(&a);
    } catch (const std::exception& e) {
      hourglass.Restore();
      ShowErrorMessage(e.what(), "Error");
    }
  };
}

// Same pattern as BindWorkflow, but the tool is chosen by name and FSnapInService answers whether
// it may run. The name is copied into both lambdas because they outlive the argument.
void TCDProductShow::ToolAction(TZEKAction* action, const std::string& toolName) {
  action->OnUpdate = [this, toolName](TZEKAction& a) { a.SetEnabled(FSnapInService->SnapInEnabled(toolName)); };
  action->OnExecute = [this, toolName](TZEKAction&) {
    TZEKHourglass hourglass;
    try {
      FSnapInService->ExecuteSnapIn(toolName);
    } catch (const std::exception& e) {
      hourglass.Restore();
      ShowErrorMessage(e.what(), "Error");
    }
  };
}

// Creates three action lists: record actions, workflow steps and tools. Each action's handlers are
// set after it is added, and for two of them the order of assignment matters, as noted below.
void TCDProductShow::MakeActions() {
  TZEKActionList* list = ActionList1;
  actAdd = list->Add("actAdd", "新建");
  actCopy = list->Add("actCopy", "复制");
  actModifiy = list->Add("actModifiy", "编辑");
  actDel = list->Add("actDel", "删除");
  actLookup = list->Add("actLookup", "查看");
  actProductIntro = list->Add("actProductIntro", "演出介绍");
  actRetrieve = list->Add("actRetrieve", "查询");
  actReset = list->Add("actReset", "重置");
  actExportExcel = list->Add("actExportExcel", "导出");
  actHelp = list->Add("actHelp", "帮助");
  actBatchModify = list->Add("actBatchModify", "批量修改");

  RecordAction(actAdd, [this] { FPropDialog->NewDialog(); });
  RecordAction(actModifiy, [this] { FPropDialog->EditDialog(); });
  RecordAction(actLookup, [this] { FPropDialog->LookupDialog(); });
  RecordAction(actCopy, [this] { FPropDialog->CopyDialog(); });
  RecordAction(actProductIntro, [this] { ShowProdcutIntroModal(FWrapper, ctx, *this); });
  // The export set is refilled before the window opens, so it reflects the rows now in cdsProduct
  // and not those of an earlier export.
  RecordAction(actExportExcel, [this] {
    FillExportDataSet();
    ShowExportProductModal(FWrapper, *this);
  });
  // Editing needs a row, the logged-in user as its creator, and status 1, 2 or 7. The three status
  // rules differ: for a user's own product in status 7, editing and copying are enabled but
  // deleting is not.
  actModifiy->OnUpdate = [this](TZEKAction& a) {
    const int s = FWrapper->GetProductStatus();
    a.SetEnabled(Rows() && IsCreator() && (s == 1 || s == 2 || s == 7));
  };
  actDel->OnUpdate = [this](TZEKAction& a) {
    const int s = FWrapper->GetProductStatus();
    a.SetEnabled(Rows() && IsCreator() && (s == 1 || s == 2));
  };
  // Copying does not require being the creator, since the source row stays as it is. Status 0 and
  // 1 are excluded; for example, status 2 allows a copy.
  actCopy->OnUpdate = [this](TZEKAction& a) {
    const int s = FWrapper->GetProductStatus();
    a.SetEnabled(Rows() && s != 0 && s != 1);
  };
  actLookup->OnUpdate = [this](TZEKAction& a) { a.SetEnabled(Rows()); };
  // This copies the handler as it is now, so actLookup->OnUpdate has to be assigned first.
  actProductIntro->OnUpdate = actLookup->OnUpdate;
  // Exporting also requires the Browse state, so it is disabled while a row is being inserted or
  // edited and not yet posted.
  actExportExcel->OnUpdate = [this](TZEKAction& a) {
    TZEKClientDataSet* ds = FWrapper->GetProductDataSet();
    a.SetEnabled(Rows() && ds->State() == TZEKDataSetState::Browse);
  };
  // These actions call methods that handle their own errors, so they are not wrapped by
  // RecordAction.
  actRetrieve->OnExecute = [this](TZEKAction&) { actRetrieveExecute(); };
  actReset->OnExecute = [this](TZEKAction&) { actResetExecute(); };
  actDel->OnExecute = [this](TZEKAction&) { actDelExecute(); };
  actHelp->OnExecute = [](TZEKAction&) { ShowHelpWindow("UIProductShow"); };
  // The list is queried again only if the batch change did not throw. The query goes through the
  // global CDProductShow, which may be null, and calls QueryProduct directly, so that a failure in
  // it reaches this catch.
  actBatchModify->OnExecute = [this](TZEKAction& a) {
    TZEKHourglass hourglass;
    try {
      ZEKProductOperationAs<IProductBatchModify>(*FOperation).ExecuteOperation(&a);
      if (CDProductShow) CDProductShow->QueryProduct();
    } catch (const std::exception& e) {
      hourglass.Restore();
      ShowErrorMessage(e.what(), "Error");
    }
  };

  // The workflow steps get a list of their own, so they can be handled as a group apart from the
  // record actions.
  actListProductOpteration = new TZEKActionList(this);
  actSubmitToAudit = actListProductOpteration->Add("actSubmitToAudit", "提交审核");
  actAudit = actListProductOpteration->Add("actAudit", "提交发布");
  actIssue = actListProductOpteration->Add("actIssue", "发布演出");
  actCancelProduct = actListProductOpteration->Add("actCancelProduct", "取消演出");
  actAllowModify = actListProductOpteration->Add("actAllowModify", "修改许可");
  actOverModify = actListProductOpteration->Add("actOverModify", "修改完成");
  BindWorkflow<IProductSubmitToAudit>(actSubmitToAudit);
  BindWorkflow<IProductAudit>(actAudit);
  BindWorkflow<IProductIssue>(actIssue);
  BindWorkflow<IProductCancel>(actCancelProduct);
  BindWorkflow<IProductAllowModify>(actAllowModify);
  BindWorkflow<IProductOverModify>(actOverModify);

  actListSnapIn = new TZEKActionList(this);
  actTicketTemplit = actListSnapIn->Add("actTicketTemplit", "票版生成");
  actSeatEdit = actListSnapIn->Add("actSeatEdit", "座位编辑");
  actTicketPrice = actListSnapIn->Add("actTicketPrice", "票价制定");
  actTicketPartition = actListSnapIn->Add("actTicketPartition", "票价划分");
  actReserveTicket = actListSnapIn->Add("actReserveTicket", "预留设定");
  actReservePrivilege = actListSnapIn->Add("actReservePrivilege", "预留权限");
  actTicketFace = actListSnapIn->Add("actTicketFace", "票面制作");
  actPrivilegeShow = actListSnapIn->Add("actPrivilegeShow", "权限制定");
  actSaleClass = actListSnapIn->Add("actSaleClass", "销售政策");
  actSaleClassPrivilege = actListSnapIn->Add("actSaleClassPrivilege", "销售权限");
  actMaxSaleTicketNum = actListSnapIn->Add("actMaxSaleTicketNum", "销售数量");
  actMaxSaleTicketNum->setToolTip(QStringLiteral("设置代理点一次销售的最高票张数量"));
  actOrderTimeInfo = actListSnapIn->Add("actOrderTimeInfo", "查看订单");
  actStatistics = actListSnapIn->Add("actStatistics", "统计信息");
  ToolAction(actTicketTemplit, "TicketTemplitShow");
  ToolAction(actTicketPrice, "TicketPriceShow");
  ToolAction(actTicketPartition, "TicketPartitionShow");
  ToolAction(actReserveTicket, "TicketReserveShow");
  ToolAction(actReservePrivilege, "ReservePrivilege");
  ToolAction(actTicketFace, "TicketFaceShow");
  ToolAction(actPrivilegeShow, "PrivilegeShow");
  ToolAction(actSaleClass, "SaleClassShow");
  ToolAction(actSaleClassPrivilege, "SaleClassPrivilege");
  ToolAction(actMaxSaleTicketNum, "MaxSaleTicketNum");
  ToolAction(actOrderTimeInfo, "OrderTimeInfoShow");
  ToolAction(actStatistics, "StatisticsShow");
  // Replaces the OnExecute that ToolAction set above but keeps its OnUpdate, so this line must
  // stay after that call. The replacement also reloads the list once the tool has closed.
  actTicketTemplit->OnExecute = [this](TZEKAction&) { actTicketTemplitExecute(); };
  // Seat editing is not run through FSnapInService, so its rule is written out here: status 2 or
  // 7, and the logged-in user must be the creator.
  actSeatEdit->OnUpdate = [this](TZEKAction& a) {
    auto wrapper = GetProductWrapperIntf();
    const int s = wrapper->GetProductStatus();
    a.SetEnabled((s == 2 || s == 7) && wrapper->GetCreateUser() == ctx.LoginUserCode());
  };
  actSeatEdit->OnExecute = [this](TZEKAction&) { actSeatEditExecute(); };
}

void TCDProductShow::actTicketTemplitExecute() {
  TZEKHourglass hourglass;
  try {
    FSnapInService->ExecuteSnapIn("TicketTemplitShow");
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "Error");
  }
  // The tool may have changed the product: read the list again and stay on it.
  const std::string code = FWrapper->GetCurrentProductCode();
  // The product code was read before this call because GetProduct replaces all rows and moves to
  // the first one. A failed query is reported inside actRetrieveExecute and does not throw, so the
  // lines below run in that case too.
  actRetrieveExecute();
  if (TZEKClientDataSet* ds = FWrapper->GetProductDataSet(); ds && ds->Active() && !code.empty())
    ds->Locate("PRODUCTCODE", TZEKValue::Text(code));
}

void TCDProductShow::actSeatEditExecute() {
  TZEKHourglass hourglass;
  auto wrapper = GetProductWrapperIntf();
  // The window is held in a global pointer, and one that already exists is reused.
  if (UIMapSectionShow == nullptr) UIMapSectionShow = new TUIMapSectionShow(nullptr);
  // The local guard deletes the window and resets the global pointer on every way out, including
  // an exception, so the next call does not find a dangling pointer.
  struct TFree {
    ~TFree() {
      delete UIMapSectionShow;
      UIMapSectionShow = nullptr;
    }
  } freeForm;
  // Context, product code and map code are all set before ShowModal, which does not return until
  // the window is closed.
  UIMapSectionShow->SnapIn()->SetContext(ctx.AsString());
  UIMapSectionShow->SetProductCode(wrapper->GetCurrentProductCode());
  UIMapSectionShow->SetMapCode(wrapper->GetMapCode());
  UIMapSectionShow->setWindowState(Qt::WindowMaximized);
  UIMapSectionShow->ShowModal();
}

// ---------------------------------------------------------------- lifecycle

void TCDProductShow::Initialize() {
  // The order matters: the wrapper gets its rows first, then the services get the wrapper, and
  // InitializeDataSet comes last because it asks FOperation for the audit and issue users.
  FWrapper->SetProductDataSet(&cdsProduct);
  InitialProductOperationIntf(*FOperation, &ctx, FWrapper);
  InitialSnapInServiceIntf(*FSnapInService, &ctx, FWrapper);
  InitializeDataSet();
}

// Replaces the rows of a list with those in the packet. With notSetRow it adds one extra choice,
// filled by position: the first field gets "01" and the second "-1".
void TCDProductShow::LoadList(TZEKClientDataSet& list, const std::string& packet, bool notSetRow) {
  list.SetData(packet);
  if (!notSetRow) return;
  // "-1": the property dialog's choice for a value that is not set.
  list.Append();
  list.Fields(0).SetAsString("01");
  list.Fields(1).SetAsString("-1");
  list.Post();
  // The added row is merged into the base data so that it does not count as a pending change of
  // the list.
  list.MergeChangeLog();
}

// Fills every list the product rows depend on, then runs the first query. The status and search
// sets are created only if closed and are emptied first, so a second call does not double their
// rows.
void TCDProductShow::InitializeDataSet() {
  if (!cdsStatus.Active()) cdsStatus.CreateDataSet();
  if (!cdsStatus.IsEmpty()) cdsStatus.EmptyDataSet();
  // The name and value arrays run in parallel, and the name array sets the loop's length. Each
  // value is a single character, turned into a one-character string to match the STATUS column.
  for (std::size_t i = 0; i < _ProductStatusNameArry.size(); ++i) {
    cdsStatus.Insert();
    cdsStatus.FieldByName("StatusCode").SetAsString(std::string(1, _ProductStatusValueArry[i]));
    cdsStatus.FieldByName("Status").SetAsString(_ProductStatusNameArry[i]);
    cdsStatus.Post();
  }
  cdsStatus.MergeChangeLog();

  if (!cdsSearch.Active()) cdsSearch.CreateDataSet();
  cdsSearch.EmptyDataSet();
  // The search set holds exactly one row, whose fields are the search criteria. QueryProduct sends
  // the whole set as a packet.
  cdsSearch.Append();
  // Time 0:00 is used so that shows from earlier today are still inside the range. The end is 75
  // above the same value; actResetExecute repeats both defaults, so they have to be changed
  // together.
  const double today = ZEKDateTimeToDouble(QDateTime(ZEKToday(), QTime(0, 0)));
  cdsSearch.FieldByName("BHappenTime").SetAsDateTime(today);
  cdsSearch.FieldByName("EHappenTime").SetAsDateTime(today + 75);
  cdsSearch.Post();
  cdsSearch.MergeChangeLog();

  cdsAuditUser.SetData(ZEKProductOperationAs<IProductAuditUsers>(*FOperation).GetAuditUserDataSet().Data());
  cdsIssueUser.SetData(ZEKProductOperationAs<IProductIssueUsers>(*FOperation).GetIssueUserDataSet().Data());

  const std::vector<std::string> lists = FCAProductShow.GetPreData(GetContext());
  // The lists are recognised by position only, 0 to 7. A shorter answer stops here, before any of
  // them is loaded; entries past the eighth are ignored.
  if (lists.size() < 8) throw EZEKDataError("演出基础数据不全");
  LoadList(cdsProductClass, lists[0], false);
  cdsProductClass.SetIndexFieldNames("CNAME");
  LoadList(cdsPlace, lists[1], false);
  cdsPlace.SetIndexFieldNames("CNAME");
  LoadList(cdsGroupBrief, lists[2], false);
  // Only the caption changes, and only if the packet brought that column; FieldByName is not
  // called for a missing one.
  if (cdsGroupBrief.HasField("GROUPCODE")) cdsGroupBrief.FieldByName("GROUPCODE").SetDisplayLabel("组编号");
  LoadList(cdsOwnerGroupBrief, lists[3], false);
  cdsOwnerGroupBrief.SetIndexFieldNames("GROUPCODE");
  LoadList(cdsUserBrief, lists[4], false);
  // These three lists get the extra "-1" row. If the user picks it, cdsProductBeforePost turns
  // "-1" back into null before the row is stored.
  LoadList(cdsEntrepreneurProperty, lists[5], true);
  LoadList(cdsProSaleClass, lists[6], true);
  LoadList(cdsProductProperty, lists[7], true);

  // Comes last because the query needs the search row, and the product's lookup fields need the
  // lists loaded above.
  actRetrieveExecute();
}

// The form of the query for direct user actions: errors become a prompt and do not leave this
// method. Callers that must know about a failure use QueryProduct instead.
void TCDProductShow::actRetrieveExecute() {
  TZEKHourglass hourglass;
  try {
    QueryProduct();
  } catch (const std::exception& e) {
    hourglass.Restore();
    ShowPromptMessage(e.what(), "Message");
  }
}

void TCDProductShow::actResetExecute() {
  if (!cdsSearch.Active()) cdsSearch.CreateDataSet();
  // Editing is started only from Browse; a row already being edited is simply changed further. The
  // row is left unposted and no query is run here, as QueryProduct posts it when the user next
  // searches.
  if (cdsSearch.State() == TZEKDataSetState::Browse) cdsSearch.Edit();
  for (const char* f : {"ProductName", "ProductClassCode", "PlaceCODE", "StatusCode"}) cdsSearch.FieldByName(f).Clear();
  const double today = ZEKDateTimeToDouble(QDateTime(ZEKToday(), QTime(0, 0)));
  cdsSearch.FieldByName("BHappenTime").SetAsDateTime(today);
  cdsSearch.FieldByName("EHappenTime").SetAsDateTime(today + 75);
}

void TCDProductShow::QueryProduct() {
  // Criteria still being typed are posted first, otherwise the packet sent below would lack them.
  if (cdsSearch.State() != TZEKDataSetState::Browse) cdsSearch.Post();
  TZEKField from = cdsSearch.FieldByName("BHappenTime");
  TZEKField to = cdsSearch.FieldByName("EHappenTime");
  // The range is checked only if both ends are filled, so the user may leave either one open. The
  // exception is shown by the caller.
  if (!from.IsNull() && !to.IsNull() && to.AsDateTime() < from.AsDateTime())
    throw EZEKDataError("开始时间必须小于结束时间！");
  GetProduct(cdsSearch.Data());
}

void TCDProductShow::GetProduct(const std::string& criteria) {
  // The server is asked before cdsProduct is touched, so a failed call leaves the old rows on
  // screen.
  const std::string packet = FCAProductShow.GetProductEx(GetContext(), criteria);
  cdsProduct.SetData(packet);
  // Filtering by user level is switched on after each load, and First then moves to the first row
  // that passes the filter.
  cdsProduct.SetFiltered(true);
  cdsProduct.First();
}

// Sends pending changes of cdsProduct to the server and makes them permanent locally only if that
// succeeds. With no changes and no open edit it returns at once. On any failure the local changes
// are dropped and the exception goes on to the caller.
void TCDProductShow::UpdateProduct() {
  if (cdsProduct.ChangeCount() == 0 && cdsProduct.State() == TZEKDataSetState::Browse) return;
  try {
    // Posting runs cdsProductBeforePost, so an invalid row throws here and nothing is sent.
    if (cdsProduct.State() != TZEKDataSetState::Browse) cdsProduct.Post();
    if (cdsProduct.ChangeCount() == 0) return;
    // Has to be read before MergeChangeLog, after which the row no longer counts as inserted.
    const bool inserted = cdsProduct.UpdateStatus() == TZEKRowState::Inserted;
    const std::string result = FCAProductShow.SetProduct(GetContext(), cdsProduct.Delta());
    if (result.empty()) throw EZEKDataError("Error For Update Product!");
    // The first 8 characters are the product code and the rest is the order number: "00012345A7"
    // gives "00012345" and "A7". An answer of 8 characters or fewer gives an empty order number.
    const std::string code = result.substr(0, 8);
    const std::string orderNo = result.size() > 8 ? result.substr(8) : std::string();
    // A new row still carries the "-1" from cdsProductNewRecord, so the code and order number the
    // server returned are written into it. This second Post runs cdsProductBeforePost again.
    if (inserted) {
      cdsProduct.Edit();
      cdsProduct.FieldByName("PRODUCTCODE").SetAsString(code);
      cdsProduct.FieldByName("ORDERNO").SetAsString(orderNo);
      cdsProduct.Post();
    }
    // Merging after the write-back takes in the code and order number too, so they are not sent as
    // a change next time.
    cdsProduct.MergeChangeLog();
  } catch (...) {
    // An open edit is cancelled first, then the posted changes are undone; for a failed delete
    // this brings the row back into the list.
    if (cdsProduct.State() != TZEKDataSetState::Browse) cdsProduct.Cancel();
    cdsProduct.CancelUpdates();
    throw;
  }
}

// Any answer but yes leaves the row alone. The deletion is sent to the server at once, and if that
// fails UpdateProduct restores the row and rethrows for the message below.
void TCDProductShow::actDelExecute() {
  try {
    if (ShowConfirmMessage("您确定要删除这个演出计划吗？", "请确认", kIdNo) != kIdYes) return;
    // Declared inside the try block, so it is already destroyed when the catch runs and needs no
    // Restore there.
    TZEKHourglass hourglass;
    cdsProduct.Delete();
    UpdateProduct();
  } catch (const std::exception& e) {
    ShowErrorMessage(e.what(), "Error");
  }
}

std::string TCDProductShow::GetProductCode() {
  return ZEKFieldText(cdsProduct, "PRODUCTCODE");
}

// Switches only fields of kind Data; lookup and calculated fields are left as they are, since
// their values are derived.
void TCDProductShow::SetCanModify(bool value) {
  FCanModify = value;
  for (int i = 0; i < cdsProduct.FieldCount(); ++i)
    if (cdsProduct.FieldDef(i).Kind == TZEKFieldKind::Data) cdsProduct.Fields(i).SetReadOnly(!value);
}

// Returns the text of resultField from the list row whose keyField equals keyValue. A closed or
// empty list, an empty key, or a null result all give an empty string, so callers need no check of
// their own.
std::string TCDProductShow::GetLookUpFieldData(TZEKClientDataSet& list, const std::string& keyField,
                                               const std::string& resultField, const std::string& keyValue) {
  if (!list.Active() || list.IsEmpty() || keyValue.empty()) return {};
  const TZEKValue v = list.Lookup(keyField, {TZEKValue::Text(keyValue)}, resultField);
  return v.IsNull() ? std::string() : v.AsString();
}

// Copies the rows of cdsProduct into the export layout. The filter is switched on here again,
// because the export set has its own handler for the user level.
void TCDProductShow::FillExportDataSet() {
  ExportDataSet.SetData(cdsProduct.Data());
  ExportDataSet.SetFiltered(true);
  ExportDataSet.First();
}

// ---------------------------------------------------------------- data-set events

void TCDProductShow::cdsProductNewRecord(TZEKClientDataSet& ds) {
  // Fills what the user does not enter. NODECODE and ISREGIE are required fields, so without these
  // defaults the check before posting would reject the row. PRODUCTCODE gets "-1" as a placeholder
  // until UpdateProduct writes the code assigned by the server.
  auto set = [&](const char* name, const std::string& v) { ds.FieldByName(name).SetAsString(v); };
  set("CREATEUSER", ctx.LoginUserCode());
  set("CREATEGROUP", ctx.LoginGroupCode());
  set("PLACEGROUP", "");
  set("STATUS", "1");
  set("HASPRINTED", "N");
  set("ISSUEUSER", "");
  set("CHECKUSER", "");
  // The counters start at 0 rather than null, so a new product shows a number in each.
  for (const char* n : {"SEATAMOUNT", "SALEDAMOUNT", "BOOKINGAMOUNT", "HOLDEDAMOUNT", "GIFTAMOUNT"})
    ds.FieldByName(n).SetAsInteger(0);
  set("NODECODE", ctx.LoginNodeCode());
  set("PRODUCTCODE", "-1");
  set("DOMAINCODE", ctx.WorkingDomainCode());
  set("PRODUCTOWNERGROUP", ctx.GetOwnerGroup());
  set("USERREGType", "N");
  set("ISREGIE", "N");
}

void TCDProductShow::cdsProductBeforePost(TZEKClientDataSet& ds) {
  // The place group is that of the row's own place, whatever row the place list shows.
  const std::string placeGroup =
      GetLookUpFieldData(cdsPlace, "PLACECODE", "GROUPCODE", ZEKRowFieldText(ds, "PLACECODE"));
  // An edited row takes the group of the user who edits it; an inserted one already got its group
  // in cdsProductNewRecord.
  if (ds.State() == TZEKDataSetState::Edit) ds.FieldByName("CREATEGROUP").SetAsString(ctx.LoginGroupCode());
  // Set on every post, so changing the theatre also changes the group. An unknown or empty place
  // code gives an empty group.
  ds.FieldByName("PLACEGROUP").SetAsString(placeGroup);
  // Fields are checked in declared order and the first empty one stops the post, so a row lacking
  // both name and theatre is reported for its name. Text that is empty but not null counts as
  // missing as well.
  for (int i = 0; i < ds.FieldCount(); ++i) {
    const TZEKFieldDef& def = ds.FieldDef(i);
    if (!def.Required) continue;
    TZEKField f = ds.Fields(i);
    if (f.IsNull() || f.AsString().empty()) throw EZEKDataError("\"" + def.ShownLabel() + "\"不能为空!");
  }
  // The times are compared only after the loop above, which has already rejected missing ones.
  // With a sale start of 100, a sale end of 99 fails the first test; a sale end of 120 with a show
  // time of 99 fails the second.
  const double begin = ds.FieldByName("SALEBEGINTIME").AsDateTime();
  if (ds.FieldByName("SALEENDTIME").AsDateTime() < begin) throw EZEKDataError("售票开始时间必须小于售票截止时间！");
  if (ds.FieldByName("HAPPENTIME").AsDateTime() < begin) throw EZEKDataError("售票开始时间必须小于演出时间！");
  // Undoes the "-1" choice that LoadList added, so the stored row has null for a value that is not
  // set.
  for (const char* f : {"ENTREPRENEURPROPERTYCODE", "PRODUCTSALECLASSCODE", "PRODUCTPROPERTYCODE"})
    if (ZEKRowFieldText(ds, f) == "-1") ds.FieldByName(f).Clear();
}

bool TCDProductShow::cdsProductFilterRecord(TZEKClientDataSet& ds) { return LevelAccepts(ctx, ds); }

void TCDProductShow::cdsProductCalcFields(TZEKClientDataSet& ds) {
  // A product nobody audited or published yet shows nothing there, not a lone bar.
  auto user = [&](const char* code, const char* name) {
    // Joins code and name with a bar: code "U1" and name "N1" give "U1|N1", and a code not found
    // in the user list gives "U1|".
    const std::string c = ZEKRowFieldText(ds, code), n = ZEKRowFieldText(ds, name);
    return c.empty() && n.empty() ? std::string() : c + "|" + n;
  };
  // The names read here come from the hidden lookup fields of the same row, and the 80 characters
  // of the CAL... fields leave room for code, bar and name.
  SetCalc(ds, "CALCREATEUSERNAME", user("CREATEUSER", "CREATEUSERNAME"));
  SetCalc(ds, "CALCHECKUSERNAME", user("CHECKUSER", "CHECKUSERNAME"));
  SetCalc(ds, "CALISSUEUSERNAME", user("ISSUEUSER", "ISSUEUSERNAME"));
}

void TCDProductShow::ExportDataSetCalcFields(TZEKClientDataSet& ds) {
  // A null time becomes an empty text instead of being formatted as a date.
  auto timeText = [&](const char* name) {
    TZEKField f = ds.FieldByName(name);
    return f.IsNull() ? std::string() : ZEKFormatDateTime(ZEKDoubleToDateTime(f.AsDateTime()));
  };
  SetCalc(ds, "CalHappenTime", timeText("HAPPENTIME"));
  SetCalc(ds, "CalSaleBeginTime", timeText("SALEBEGINTIME"));
  SetCalc(ds, "CalSaleEndTime", timeText("SALEENDTIME"));
  // Turns a code in the product row into its CNAME from the given list. Here key is the list's
  // code column and field the product's, and the two often have different names. A code that is
  // not in the list exports as empty text.
  const auto name = [&](TZEKClientDataSet& list, const char* key, const char* field) {
    return GetLookUpFieldData(list, key, "CNAME", ZEKRowFieldText(ds, field));
  };
  SetCalc(ds, "CalPointedEntrepreneur", name(cdsGroupBrief, "GROUPCODE", "POINTEDENTREPRENEUR"));
  // This list keys its rows by PRODUCTPROPERTYCODE, while the two lists below use CODE, so the key
  // names cannot be swapped.
  SetCalc(ds, "CalProductPro", name(cdsProductProperty, "PRODUCTPROPERTYCODE", "PRODUCTPROPERTYCODE"));
  SetCalc(ds, "CalSaleClass", name(cdsProSaleClass, "CODE", "PRODUCTSALECLASSCODE"));
  SetCalc(ds, "CalEntrepreneurPro", name(cdsEntrepreneurProperty, "CODE", "ENTREPRENEURPROPERTYCODE"));
}

}  // namespace zek
