#pragma once
// The shell's report frames, which report windows place on themselves: the product search
// frame (the node's products, filtered by place, chosen by check boxes) and the report
// creation frame (first and last sale day, sort option, the button that runs the window's
// report action and the condition data set it fills).
#include <QDate>
#include <QWidget>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace zek {

class TZEKAction;
class TZEKContext;

class TSearchProductBox : public QWidget {
  Q_OBJECT
public:
  explicit TSearchProductBox(QWidget* parent = nullptr);
  ~TSearchProductBox() override;

  // What the frame offers: check boxes for choosing products, the buttons that tick all
  // and clear all, and the place filter.
  void SetShowCheckBoxes(bool on);
  void SetShowSelectButtons(bool on);
  void SetChoosePlace(bool on);

  // The login context the frame's queries carry (the owner's component, not copied).
  void SetZEKContext(const TZEKContext* context) { FContext = context; }

  // Loads the login node's products (all statuses) with their place names; raises when
  // the query fails. Without a context it does nothing.
  void ShowSearchData();

  // Product codes ticked among the products shown, in list order. A product the place
  // filter hides keeps its tick for when it is shown again.
  std::vector<std::string> SelectedProductCodes() const;
  // Ticks or clears a product shown in the list; false when it is not shown.
  bool CheckProduct(const std::string& productCode, bool checked);
  void CheckAll(bool checked);
  // Shows the products of one place ("" for all places).
  void SetPlaceFilter(const std::string& placeCode);

  TZEKClientDataSet cdsProduct;
  QComboBox* cbPlace;
  QTreeWidget* lvProduct;
  QPushButton* btnSelectAll;
  QPushButton* btnClearAll;

signals:
  // The products SelectedProductCodes gives may have changed: a tick, a selection, the list
  // filled again.
  void SelectionChanged();

private:
  void FillList();
  void FillItems();

  const TZEKContext* FContext = nullptr;
  QLabel* FPlaceLabel;
  std::set<std::string> FTicked;
  bool FCheckBoxes = true;
};

class TCreateReportBox : public QWidget {
  Q_OBJECT
public:
  explicit TCreateReportBox(QWidget* parent = nullptr);
  ~TCreateReportBox() override;

  void SetZEKContext(const TZEKContext* context) { FContext = context; }
  // The text of the context the frame was given; empty without one or before a login.
  std::string GetZEKContext() const;

  // Binds the frame's button to the window's report action and hands over the condition
  // data set (fields FromTime and ToTime, one row, null for a day that is not set).
  void InitCreateReportComponentUI(TZEKAction* action, void* none, TZEKClientDataSet*& condition);
  // Releases the action; the button does nothing afterwards.
  void FreeCreateReportComponentUI();

  // "PlaceName", "ProductName" or "HappenTime".
  std::string SortOption() const;
  void SetSortOption(const std::string& option);
  // Sets a day and its check box as the user would; nullopt clears it.
  void SetFromTime(const std::optional<QDate>& day);
  void SetToTime(const std::optional<QDate>& day);

  TZEKClientDataSet cdsCondition;
  QCheckBox* chkFromTime;
  QDateEdit* dtFromTime;
  QCheckBox* chkToTime;
  QDateEdit* dtToTime;
  QComboBox* cbSort;
  QPushButton* btnCreate;

private:
  void WriteCondition();

  const TZEKContext* FContext = nullptr;
  TZEKAction* FAction = nullptr;
};

}  // namespace zek
