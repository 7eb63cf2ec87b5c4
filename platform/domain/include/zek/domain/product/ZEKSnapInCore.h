#pragma once
// Control-center tools: packages list a named tool (caption, execute and enabled routines)
// in their package descriptor and loading registers it (zek/ui/ZEKCtrlCenterTools.h); the
// product window runs them by name with the login context and the shell's product wrapper.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "zek/foundation/ZEKContext.h"
#include "zek/ui/ZEKCtrlCenterTools.h"

namespace zek {

class TZEKClientDataSet;

// The shell's product wrapper: reads the current row of the product data set it wraps.
class IProductDSWrapper {
public:
  virtual ~IProductDSWrapper() = default;
  virtual void SetProductDataSet(TZEKClientDataSet* dataSet) = 0;
  virtual TZEKClientDataSet* GetProductDataSet() = 0;
  virtual std::string GetCurrentProductCode() = 0;
  virtual std::string GetMapCode() = 0;
  virtual std::string GetProductTitle() = 0;
  virtual int GetProductStatus() = 0;
  virtual double GetHappenTime() = 0;  // days since 1899-12-30
  virtual std::string GetCreateUser() = 0;
};

// The one wrapper of the process, shared by the product window and every tool.
std::shared_ptr<IProductDSWrapper> GetProductWrapperIntf();

class EpsSnapInError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class IpsCtrlCenterSnapInExecute {
public:
  virtual ~IpsCtrlCenterSnapInExecute() = default;
  // An unknown name is an EpsSnapInError naming it.
  virtual void ExecuteSnapIn(const std::string& name) = 0;
  // False for an unknown name.
  virtual bool SnapInEnabled(const std::string& name) = 0;
};

// The tool service the product window keeps, bound to its context and wrapper.
class TpsCtrlCenterSnapInService : public IpsCtrlCenterSnapInExecute {
public:
  void Initialize(TZEKContext* context, std::shared_ptr<IProductDSWrapper> wrapper);
  void ExecuteSnapIn(const std::string& name) override;
  bool SnapInEnabled(const std::string& name) override;

private:
  TZEKContext* context_ = nullptr;
  std::shared_ptr<IProductDSWrapper> wrapper_;
};

void InitialSnapInServiceIntf(TpsCtrlCenterSnapInService& service, TZEKContext* context,
                              std::shared_ptr<IProductDSWrapper> wrapper);

}  // namespace zek
