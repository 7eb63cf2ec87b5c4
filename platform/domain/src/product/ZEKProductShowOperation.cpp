/*
 * Carries a product through its steps, such as audit, issue and cancellation, for the row the
 * wrapper has as current. One TProductOperation does the work; QueryIntf hands out small facets,
 * one per interface, that forward to it and share its context, wrapper and user lists. Initialize
 * must come first. StepEnabled then tells whether a step can be offered, and ExecuteStep confirms
 * it, calls the service and puts the returned status into the row. Apart from that, a
 * mutex-guarded list keeps registered objects alive and a counter tracks live modules.
 */
#include "zek/domain/product/ZEKProductShowOperation.h"

#include <mutex>

#include "zek/data/ZEKFieldText.h"
#include "zek/services/ZEKCAProductOperation.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

namespace {

template <class I, TZEKProductStep S>
class TStepFacet : public I {
public:
  explicit TStepFacet(TProductOperation& owner) : owner_(owner) {}
  void Initialize(TZEKContext* context, std::shared_ptr<IProductDSWrapper> wrapper) override {
    owner_.Initialize(context, std::move(wrapper));
  }
  TZEKContext* Context() const override { return owner_.Context(); }
  void* QueryIntf(const std::type_info& type) override { return owner_.QueryIntf(type); }
  void ExecuteOperation(QObject*) override { owner_.ExecuteStep(S); }
  bool OperationEnabled() override { return owner_.StepEnabled(S); }

private:
  // The operation owns its facets, so a facet pointer must not be used after the operation is
  // gone.
  TProductOperation& owner_;
};

// The same forwarding for the interfaces that stand for no single step; derived facets add what
// their interface needs.
template <class I>
class TFacetBase : public I {
public:
  explicit TFacetBase(TProductOperation& owner) : owner_(owner) {}
  void Initialize(TZEKContext* context, std::shared_ptr<IProductDSWrapper> wrapper) override {
    owner_.Initialize(context, std::move(wrapper));
  }
  TZEKContext* Context() const override { return owner_.Context(); }
  void* QueryIntf(const std::type_info& type) override { return owner_.QueryIntf(type); }

protected:
  TProductOperation& owner_;
};

class TBatchFacet : public TFacetBase<IProductBatchModify> {
public:
  using TFacetBase::TFacetBase;
  // No batch editor is installed here: say so rather than pretend it ran.
  void ExecuteOperation(QObject*) override { throw EProductOperationError("没有安装批量修改工具"); }
};

// The list stays the operation's property and is fetched on first use, so this call can throw if
// the service fails.
class TAuditUsersFacet : public TFacetBase<IProductAuditUsers> {
public:
  using TFacetBase::TFacetBase;
  TZEKClientDataSet& GetAuditUserDataSet() override { return owner_.AuditUsers(); }
};

class TIssueUsersFacet : public TFacetBase<IProductIssueUsers> {
public:
  using TFacetBase::TFacetBase;
  TZEKClientDataSet& GetIssueUserDataSet() override { return owner_.IssueUsers(); }
};

}  // namespace

struct TProductOperation::TFacets {
  // Each facet only stores the reference, so passing an operation that is still being constructed
  // does no harm.
  explicit TFacets(TProductOperation& o)
      : submit(o), audit(o), issue(o), cancel(o), allow(o), over(o), batch(o), auditUsers(o), issueUsers(o) {}
  TStepFacet<IProductSubmitToAudit, TZEKProductStep::SubmitToAudit> submit;
  TStepFacet<IProductAudit, TZEKProductStep::Audit> audit;
  TStepFacet<IProductIssue, TZEKProductStep::Issue> issue;
  TStepFacet<IProductCancel, TZEKProductStep::Cancel> cancel;
  TStepFacet<IProductAllowModify, TZEKProductStep::AllowModify> allow;
  TStepFacet<IProductOverModify, TZEKProductStep::OverModify> over;
  TBatchFacet batch;
  TAuditUsersFacet auditUsers;
  TIssueUsersFacet issueUsers;
};

TProductOperation::TProductOperation() : facets_(std::make_unique<TFacets>(*this)) {}
// Defined here, where TFacets is complete, because unique_ptr needs the full type to delete it.
TProductOperation::~TProductOperation() = default;

// The context is kept as a bare pointer and must outlive its use here; the wrapper is shared.
void TProductOperation::Initialize(TZEKContext* context, std::shared_ptr<IProductDSWrapper> wrapper) {
  context_ = context;
  wrapper_ = std::move(wrapper);
}

// The caller gets a void pointer and can only cast it back to the type it named, so each branch
// converts to exactly that interface first; another base could have a different address. Types are
// matched exactly, and an unknown one gives null. A new facet needs its branch here.
void* TProductOperation::QueryIntf(const std::type_info& type) {
  if (type == typeid(IProductOperationBase)) return static_cast<IProductOperationBase*>(this);
  if (type == typeid(IProductSubmitToAudit)) return static_cast<IProductSubmitToAudit*>(&facets_->submit);
  if (type == typeid(IProductAudit)) return static_cast<IProductAudit*>(&facets_->audit);
  if (type == typeid(IProductIssue)) return static_cast<IProductIssue*>(&facets_->issue);
  if (type == typeid(IProductCancel)) return static_cast<IProductCancel*>(&facets_->cancel);
  if (type == typeid(IProductAllowModify)) return static_cast<IProductAllowModify*>(&facets_->allow);
  if (type == typeid(IProductOverModify)) return static_cast<IProductOverModify*>(&facets_->over);
  if (type == typeid(IProductBatchModify)) return static_cast<IProductBatchModify*>(&facets_->batch);
  if (type == typeid(IProductAuditUsers)) return static_cast<IProductAuditUsers*>(&facets_->auditUsers);
  if (type == typeid(IProductIssueUsers)) return static_cast<IProductIssueUsers*>(&facets_->issueUsers);
  return nullptr;
}

void TProductOperation::LoadUsers() {
  if (!context_) throw EProductOperationError("演出操作对象未初始化");
  TCAProductOperation service;
  const std::string text = context_->AsString();
  // Both answers are fetched before either is stored. If one call throws, the lists stay as they
  // were and usersLoaded_ stays false, so the next use tries again.
  const std::string audit = service.GetAuditUsers(text);
  const std::string issue = service.GetIssueUsers(text);
  auditUsers_.SetData(audit);
  issueUsers_.SetData(issue);
  usersLoaded_ = true;
}

TZEKClientDataSet& TProductOperation::AuditUsers() {
  if (!usersLoaded_) LoadUsers();
  return auditUsers_;
}

TZEKClientDataSet& TProductOperation::IssueUsers() {
  if (!usersLoaded_) LoadUsers();
  return issueUsers_;
}

// An inactive list and an unknown code both count as not being a member, so lists that failed to
// load grant no role.
bool TProductOperation::InList(TZEKClientDataSet& list, const std::string& userCode) {
  return list.Active() && !list.Lookup("USERCODE", {TZEKValue::Text(userCode)}, "USERCODE").IsNull();
}

// Works out the user's roles for the current product and enables the step if ZEKProductStepTarget
// finds a target status for them, with 0 meaning none. Without context, wrapper or a current row
// nothing is enabled. It does not throw when the user lists cannot be loaded.
bool TProductOperation::StepEnabled(TZEKProductStep step) {
  if (!context_ || !wrapper_) return false;
  TZEKClientDataSet* ds = wrapper_->GetProductDataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return false;
  if (!usersLoaded_) {
    try {
      LoadUsers();
    } catch (const std::exception&) {
      // Without the lists only the creator's steps are offered; the server decides anyway.
    }
  }
  const std::string user = context_->LoginUserCode();
  TZEKProductActor who;
  // An empty login code must not match a product whose creator is empty as well.
  who.creator = !user.empty() && wrapper_->GetCreateUser() == user;
  who.auditor = InList(auditUsers_, user);
  who.publisher = InList(issueUsers_, user);
  return ZEKProductStepTarget(step, wrapper_->GetProductStatus(), who) != 0;
}

// Does not ask StepEnabled: the service decides, and its refusal reaches the caller as
// EProductOperationError. Once the service has accepted, trouble with updating the row is no
// longer reported, because the step has already happened.
void TProductOperation::ExecuteStep(TZEKProductStep step) {
  if (!context_ || !wrapper_) throw EProductOperationError("演出操作对象未初始化");
  const std::string code = wrapper_->GetCurrentProductCode();
  if (code.empty()) throw EProductOperationError("没有选中的演出");
  std::string name = wrapper_->GetProductTitle();
  if (name.empty()) name = code;
  const std::string question = ZEKProductStepQuestion(step, name);
  // A cancelled product cannot come back: Enter must not cancel it.
  const int byDefault = step == TZEKProductStep::Cancel ? kIdNo : kIdYes;
  // A step without a question runs at once. Any answer but yes ends here, before the service is
  // called.
  if (!question.empty() && ShowConfirmMessage(question, "请确认", byDefault) != kIdYes) return;
  std::string status;
  try {
    status = TCAProductOperation().ExecuteOperation(context_->AsString(), code, step);
  } catch (const std::exception& e) {
    throw EProductOperationError("演出“" + name + "”不能" + ZEKProductStepCaption(step) + "：" + e.what());
  }

  // Show the new status in the row without a query; a row with changes of its own waits
  // for the next query instead.
  TZEKClientDataSet* ds = wrapper_->GetProductDataSet();
  // The row is updated only if it is still the product the step ran on. Pending changes rule it
  // out, because merging or cancelling below acts on the dataset's change log and would take them
  // along.
  if (!ds || !ds->Active() || ds->ChangeCount() > 0 || ZEKFieldText(*ds, "PRODUCTCODE") != code) return;
  // The handler is taken off so that this Post does not run the logic meant for a user's own
  // edits. It goes back on at the end, after success and after a caught failure.
  auto beforePost = std::move(ds->BeforePost);
  // A moved-from handler is not guaranteed to be empty, so it is cleared explicitly.
  ds->BeforePost = nullptr;
  try {
    ds->Edit();
    ds->FieldByName("STATUS").SetAsString(status);
    if (step == TZEKProductStep::Audit && ds->FieldIndex("CHECKUSER") >= 0)
      ds->FieldByName("CHECKUSER").SetAsString(context_->LoginUserCode());
    if (step == TZEKProductStep::Issue && ds->FieldIndex("ISSUEUSER") >= 0)
      ds->FieldByName("ISSUEUSER").SetAsString(context_->LoginUserCode());
    ds->Post();
    // Makes the new status part of the original data, so it does not count as a change still to be
    // saved.
    ds->MergeChangeLog();
  } catch (const std::exception&) {
    // Cancel leaves a half-done edit, and CancelUpdates then drops a change that was posted but
    // not yet merged. The row shows its old status until the next query.
    if (ds->State() != TZEKDataSetState::Browse) ds->Cancel();
    ds->CancelUpdates();
  }
  ds->BeforePost = std::move(beforePost);
}

// ExecuteStep puts this caption into its error text. A value outside the enumeration gives an
// empty string.
std::string ZEKProductStepCaption(TZEKProductStep step) {
  switch (step) {
    case TZEKProductStep::SubmitToAudit: return "提交审核";
    case TZEKProductStep::Audit: return "提交发布";
    case TZEKProductStep::Issue: return "发布演出";
    case TZEKProductStep::Cancel: return "取消演出";
    case TZEKProductStep::AllowModify: return "修改许可";
    case TZEKProductStep::OverModify: return "修改完成";
  }
  return {};
}

// An empty result means that the step needs no confirmation, and ExecuteStep relies on this. A new
// step runs unasked unless it gets a text here.
std::string ZEKProductStepQuestion(TZEKProductStep step, const std::string& productName) {
  const std::string product = "演出“" + productName + "”";
  switch (step) {
    case TZEKProductStep::Cancel:
      return "确定要取消" + product + "吗？\n取消后它停止销售，不能再发布，也不能恢复。";
    case TZEKProductStep::AllowModify:
      return "确定要许可修改" + product + "吗？\n修改期间它停止销售；只有它的创建人能修改它，并用“修改完成”重新发布。";
    default:
      return {};
  }
}

void InitialProductOperationIntf(IProductOperationBase& operation, TZEKContext* context,
                                 std::shared_ptr<IProductDSWrapper> wrapper) {
  operation.Initialize(context, std::move(wrapper));
}

// ---------------------------------------------------------------- registrations

namespace {

// A local static is built on first use, so a registration made while other statics are still being
// initialised finds the mutex ready; the list below works the same way.
std::mutex& RegMutex() {
  static std::mutex m;
  return m;
}
// Takes no lock itself, so callers must hold RegMutex. shared_ptr<void> remembers how to delete
// the original object, which lets unrelated types share one list.
std::vector<std::shared_ptr<void>>& RegList() {
  static std::vector<std::shared_ptr<void>> list;
  return list;
}

// Only the number of modules is kept, not their names. A destroyed notice without a matching
// created one is ignored, so the count never drops below zero.
class TPackageMng : public IpssiPackageMng {
public:
  void NotifyCreated(const std::string&) override { ++live_; }
  void NotifyDestroyed(const std::string&) override {
    if (live_ > 0) --live_;
  }
  int LiveModules() const override { return live_; }

private:
  int live_ = 0;
};

}  // namespace

void ZEKNoteRegistration(std::shared_ptr<void> object) {
  std::lock_guard lock(RegMutex());
  RegList().push_back(std::move(object));
}

std::size_t ZEKRegListCount() {
  std::lock_guard lock(RegMutex());
  return RegList().size();
}

void ClearRegList() {
  // Declared outside the locked block so that the objects are destroyed after the mutex is
  // released. A destructor that registers something or asks for the count would otherwise lock the
  // same mutex twice.
  std::vector<std::shared_ptr<void>> dropped;
  {
    std::lock_guard lock(RegMutex());
    dropped.swap(RegList());
  }
}

// One instance serves the whole process, so all callers share its count.
IpssiPackageMng& _pssiPackageMngIntf() {
  static TPackageMng mng;
  return mng;
}

}  // namespace zek
