#include "zek/domain/product/ZEKProductSearch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "zek/foundation/cp936text.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

void ZEKFollowConditionCity(TZEKClientDataSet& condition, TZEKClientDataSet& places, std::string& cityFilter) {
  const std::string city = ZEKTrim(condition.FieldByName("CITYCODE").AsString());
  if (city.empty()) {
    cityFilter.clear();
    places.SetFiltered(false);
    return;
  }
  if (condition.State() == TZEKDataSetState::Browse) condition.Edit();
  condition.FieldByName("PLACECODE").Clear();
  cityFilter = city;
  places.SetFiltered(false);  // a filter already on is applied anew
  places.SetFiltered(true);
}

QGridLayout* ZEKNewSearchConditionGrid(QWidget* owner, QWidget* fromDate, QWidget* toDate, QWidget* productClass,
                                       QWidget* city, QWidget* place, QWidget* search, QWidget* reset) {
  auto* condition = new QGridLayout;
  condition->addWidget(new QLabel(ZEKQString("上演时间"), owner), 0, 0);
  auto* dates = new QHBoxLayout;
  dates->addWidget(fromDate);
  dates->addWidget(new QLabel(ZEKQString("～"), owner));
  dates->addWidget(toDate);
  condition->addLayout(dates, 0, 1);
  condition->addWidget(new QLabel(ZEKQString("分  类"), owner), 0, 2);
  condition->addWidget(productClass, 0, 3);
  condition->addWidget(search, 0, 4);
  condition->addWidget(new QLabel(ZEKQString("所属城市"), owner), 1, 0);
  condition->addWidget(city, 1, 1);
  condition->addWidget(new QLabel(ZEKQString("所属剧场"), owner), 1, 2);
  condition->addWidget(place, 1, 3);
  condition->addWidget(reset, 1, 4);
  condition->setColumnStretch(1, 1);
  condition->setColumnStretch(3, 1);
  return condition;
}

}  // namespace zek
