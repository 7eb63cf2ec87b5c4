/*
 * Combines a definition file, parameter values and a data set found by alias into a report
 * document, and can show it in the preview. SetFileName comes first, since it discards the former
 * definition and its values. A report error while loading is kept as text, and SetParam and Build
 * raise it later.
 */
#include "zek/report/ZEKShowReport.h"

#include "zek/foundation/qxText.h"
#include "zek/report/ZEKReportPreview.h"
#include "zek/support/clock.h"

namespace zek {

void TRpAliasList::Add(std::string alias, TZEKClientDataSet* dataSet) {
  for (auto& [name, set] : FList)
    if (SameTextAscii(name, alias)) {
      // Adding a known alias again, in whatever ASCII case, redirects it to the new data set
      // instead of making a second entry.
      set = dataSet;
      return;
    }
  FList.emplace_back(std::move(alias), dataSet);
}

TZEKClientDataSet* TRpAliasList::Find(std::string_view alias) const {
  for (const auto& [name, set] : FList)
    if (SameTextAscii(name, alias)) return set;
  return nullptr;
}

void TVReport::SetFileName(const std::string& fileName) {
  FFileName = fileName;
  FDef.reset();
  FParams.clear();
  FLoadError.clear();
  try {
    FDef = std::make_unique<TZEKReportDefinition>(TZEKReportDefinition::Load(fileName));
    // Indexing creates an empty value, so declared parameters exist before they are set.
    for (const std::string& p : FDef->Parameters) FParams[p];
  } catch (const EZEKReportError& e) {
    FLoadError = e.what();
  }
}

void TVReport::SetParam(std::string_view name, const std::string& value) {
  if (!FDef) throw EZEKReportError("报表定义未就绪：" + (FLoadError.empty() ? FFileName : FLoadError));
  const std::string declared = FDef->FindParameter(name);
  if (declared.empty()) throw EZEKReportError("报表定义中没有参数 " + std::string(name));
  // Stored under the declared spelling: "day" sets "Day", and Param resolves names the same way.
  FParams[declared] = value;
}

std::string TVReport::Param(std::string_view name) const {
  if (!FDef) return {};
  const auto found = FParams.find(FDef->FindParameter(name));
  return found == FParams.end() ? std::string() : found->second;
}

std::unique_ptr<TZEKReportDocument> TVReport::Build() const {
  if (!FDef) throw EZEKReportError("报表定义未就绪：" + (FLoadError.empty() ? FFileName : FLoadError));
  TZEKClientDataSet* data = FAliases ? FAliases->Find(FDef->Alias) : nullptr;
  if (data == nullptr) throw EZEKReportError("报表数据别名 " + FDef->Alias + " 未设置");
  return std::make_unique<TZEKReportDocument>(*FDef, FParams, *data, ZEKNow());
}

void TVReport::Execute() {
  TVReportPreview preview(Build(), FDef->Title);
  preview.ShowModal();
}

}  // namespace zek
