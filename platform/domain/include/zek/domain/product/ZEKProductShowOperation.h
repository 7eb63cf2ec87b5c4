#pragma once
// The shell's product operation object and the services only the product window uses:
// the workflow interfaces (obtained from IProductOperationBase by a cast at the moment of
// use), the auditor and publisher lists, the object factory with its registration list,
// the package manager's notifications and the two product status tables.
//
// The workflow's rule (who may take which step from which status) is the contract's
// (zek/contracts/IProductOperation.h); the server checks it again on every step.
#include <QObject>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "zek/contracts/IProductOperation.h"
#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/foundation/ZEKContext.h"

namespace zek {

class EProductOperationError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Every interface of the operation object derives from this one; QueryIntf is the cast.
class IProductOperationBase {
public:
  virtual ~IProductOperationBase() = default;
  virtual void Initialize(TZEKContext* context, std::shared_ptr<IProductDSWrapper> wrapper) = 0;
  virtual TZEKContext* Context() const = 0;
  // The interface of that type, or nullptr when the object lacks it.
  virtual void* QueryIntf(const std::type_info& type) = 0;
};

// The workflow steps share one shape; a distinct type per step lets a cast ask for it.
class IProductWorkflowStep : public IProductOperationBase {
public:
  virtual void ExecuteOperation(QObject* sender) = 0;
  virtual bool OperationEnabled() = 0;
};
class IProductSubmitToAudit : public IProductWorkflowStep {};
class IProductAudit : public IProductWorkflowStep {};
class IProductIssue : public IProductWorkflowStep {};
class IProductCancel : public IProductWorkflowStep {};
class IProductAllowModify : public IProductWorkflowStep {};
class IProductOverModify : public IProductWorkflowStep {};
class IProductBatchModify : public IProductOperationBase {
public:
  virtual void ExecuteOperation(QObject* sender) = 0;
};
class IProductAuditUsers : public IProductOperationBase {
public:
  virtual TZEKClientDataSet& GetAuditUserDataSet() = 0;
};
class IProductIssueUsers : public IProductOperationBase {
public:
  virtual TZEKClientDataSet& GetIssueUserDataSet() = 0;
};

// Casts the operation object to one of its interfaces; a missing one raises.
template <class I>
I& ZEKProductOperationAs(IProductOperationBase& operation) {
  if (void* i = operation.QueryIntf(typeid(I))) return *static_cast<I*>(i);
  throw EProductOperationError("演出操作对象不支持这项操作");
}

// The shell's operation object: each step goes to the server (those that take the product
// off sale after the user confirms), and the current product row then shows the status
// (and auditor or publisher) the server answered. A refusal names the product.
class TProductOperation : public IProductOperationBase {
public:
  TProductOperation();
  ~TProductOperation() override;

  void Initialize(TZEKContext* context, std::shared_ptr<IProductDSWrapper> wrapper) override;
  TZEKContext* Context() const override { return context_; }
  void* QueryIntf(const std::type_info& type) override;

  // Whether the step may be taken now by the login user on the wrapper's current product.
  bool StepEnabled(TZEKProductStep step);
  void ExecuteStep(TZEKProductStep step);

  TZEKClientDataSet& AuditUsers();
  TZEKClientDataSet& IssueUsers();

private:
  struct TFacets;
  bool InList(TZEKClientDataSet& list, const std::string& userCode);
  void LoadUsers();

  TZEKContext* context_ = nullptr;
  std::shared_ptr<IProductDSWrapper> wrapper_;
  TZEKClientDataSet auditUsers_{"AuditUsers"};
  TZEKClientDataSet issueUsers_{"IssueUsers"};
  bool usersLoaded_ = false;
  std::unique_ptr<TFacets> facets_;
};

// The workflow button's caption of a step ("取消演出").
std::string ZEKProductStepCaption(TZEKProductStep step);
// The confirmation a step asks before it goes to the server, saying what follows; empty for
// the steps that ask none. The steps that take a product off sale ask.
std::string ZEKProductStepQuestion(TZEKProductStep step, const std::string& productName);

void InitialProductOperationIntf(IProductOperationBase& operation, TZEKContext* context,
                                 std::shared_ptr<IProductDSWrapper> wrapper);

// The shell's object factory: makes an object of the class and notes it in the
// registration list, which ClearRegList empties. The control-center tools registered by
// the packages live elsewhere and are never dropped by it.
template <class T>
std::shared_ptr<T> CreateIntf();
void ZEKNoteRegistration(std::shared_ptr<void> object);
std::size_t ZEKRegListCount();
void ClearRegList();

// The shell's package manager: told when a product data module is made and freed.
class IpssiPackageMng {
public:
  virtual ~IpssiPackageMng() = default;
  virtual void NotifyCreated(const std::string& name) = 0;
  virtual void NotifyDestroyed(const std::string& name) = 0;
  virtual int LiveModules() const = 0;
};
IpssiPackageMng& _pssiPackageMngIntf();

// The ten product statuses: codes and names, in the same order.
inline constexpr const char* _ProductStatusValueArry = kZEKProductStatusValues;
inline constexpr const std::array<const char*, 10>& _ProductStatusNameArry = kZEKProductStatusNames;

template <class T>
std::shared_ptr<T> CreateIntf() {
  auto object = std::make_shared<T>();
  ZEKNoteRegistration(object);
  return object;
}

}  // namespace zek
