// The shell's product wrapper over the product window's data set.
#include <mutex>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKSnapInCore.h"

namespace zek {

namespace {

// Answers questions about the current row of a data set it only points at: it neither creates nor
// frees it, so whoever sets the pointer must keep the data set alive or set null.
class TProductDSWrapper : public IProductDSWrapper {
public:
  void SetProductDataSet(TZEKClientDataSet* dataSet) override { dataSet_ = dataSet; }
  TZEKClientDataSet* GetProductDataSet() override { return dataSet_; }
  std::string GetCurrentProductCode() override { return Text("PRODUCTCODE"); }
  std::string GetMapCode() override { return Text("MAPCODE"); }
  std::string GetProductTitle() override { return Text("CNAME"); }
  int GetProductStatus() override {
    // An empty list (or no list) answers 0, which no tool treats as workable.
    const std::string s = Text("STATUS");
    if (s.empty()) return 0;
    try {
      // A leading number is enough, so "3 x" gives 3; text without one, or a number beyond int,
      // throws and ends as 0.
      return std::stoi(s);
    } catch (const std::exception&) {
      return 0;
    }
  }
  double GetHappenTime() override {
    // A missing column, like a missing row or a null value, gives 0.
    if (!HasRow() || dataSet_->FieldIndex("HAPPENTIME") < 0) return 0;
    TZEKField f = dataSet_->FieldByName("HAPPENTIME");
    return f.IsNull() ? 0 : f.AsDateTime();
  }
  std::string GetCreateUser() override { return Text("CREATEUSER"); }

private:
  bool HasRow() const { return dataSet_ && dataSet_->Active() && !dataSet_->IsEmpty(); }
  // Tests row and column before reading, so callers get an empty string instead of an error.
  std::string Text(std::string_view field) const {
    if (!HasRow() || dataSet_->FieldIndex(field) < 0) return {};
    return dataSet_->FieldByName(field).AsString();
  }

  TZEKClientDataSet* dataSet_ = nullptr;
};

}  // namespace

std::shared_ptr<IProductDSWrapper> GetProductWrapperIntf() {
  // Built on the first call and then shared, so a data set set through one holder is seen by all.
  static std::shared_ptr<IProductDSWrapper> wrapper = std::make_shared<TProductDSWrapper>();
  return wrapper;
}

}  // namespace zek
