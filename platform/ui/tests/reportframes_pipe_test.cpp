// The report frames on the demo: the product frame's list, place filter and ticks, and the
// report frame's condition data set and its hold on the window's action.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zek/testing/qt_application.h"
#include "zek/testing/workstation.h"
#include "zek/ui/ZEKReportComponent.h"
#include "zek/ui/ZEKUIRuntime.h"
#include "zek/ui/actions.h"

namespace zek {
namespace {

using Codes = std::vector<std::string>;

TEST(ReportFrames, ProductsFilterByPlaceAndKeepTheirTicks) {
  testing::TZEKWorkstation ws;
  TSearchProductBox box;
  box.ShowSearchData();  // no context: nothing is asked
  EXPECT_EQ(ws.Pipe().Count(), 0u);
  EXPECT_EQ(box.lvProduct->topLevelItemCount(), 0);

  box.SetZEKContext(&ClientRuntime().LoginContext());
  box.ShowSearchData();
  ASSERT_EQ(box.lvProduct->topLevelItemCount(), 4);
  EXPECT_EQ(box.cbPlace->count(), 3);  // all places, the theatre, the arena
  EXPECT_TRUE(box.SelectedProductCodes().empty());

  box.btnSelectAll->click();
  EXPECT_EQ(box.SelectedProductCodes(), (Codes{"00000001", "00000002", "00000003", "00000004"}));
  box.btnClearAll->click();
  EXPECT_TRUE(box.SelectedProductCodes().empty());

  ASSERT_TRUE(box.CheckProduct("00000002", true));
  ASSERT_TRUE(box.CheckProduct("00000004", true));
  box.SetPlaceFilter("00001");
  EXPECT_EQ(box.lvProduct->topLevelItemCount(), 3);
  EXPECT_EQ(box.SelectedProductCodes(), Codes{"00000002"});  // only products shown count
  EXPECT_FALSE(box.CheckProduct("00000004", true));
  box.SetPlaceFilter("");  // the hidden product kept its tick
  EXPECT_EQ(box.SelectedProductCodes(), (Codes{"00000002", "00000004"}));

  box.CheckProduct("00000004", false);
  box.SetPlaceFilter("00001");
  box.ShowSearchData();  // a reload keeps the place chosen and the ticks
  EXPECT_EQ(box.lvProduct->topLevelItemCount(), 3);
  EXPECT_EQ(box.SelectedProductCodes(), Codes{"00000002"});
  box.SetPlaceFilter("00002");
  box.CheckAll(true);
  box.SetPlaceFilter("");
  EXPECT_EQ(box.SelectedProductCodes(), (Codes{"00000002", "00000004"}));
}

// An observer of SelectionChanged reads what the frame gives, whatever changed the choice:
// a load, a tick, the place filter, a reload, the buttons, a selection without check boxes.
TEST(ReportFrames, SelectionChangedKeepsAnObserverCurrent) {
  testing::TZEKWorkstation ws;
  TSearchProductBox box;
  box.SetZEKContext(&ClientRuntime().LoginContext());
  Codes seen;
  QObject::connect(&box, &TSearchProductBox::SelectionChanged, [&] { seen = box.SelectedProductCodes(); });
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"load", [&] { box.ShowSearchData(); }},
      {"tick", [&] { box.CheckProduct("00000002", true), box.CheckProduct("00000004", true); }},
      {"filter", [&] { box.SetPlaceFilter("00001"); }},
      {"reload", [&] { box.ShowSearchData(); }},
      {"unfilter", [&] { box.SetPlaceFilter(""); }},
      {"clear all", [&] { box.btnClearAll->click(); }},
      {"select all", [&] { box.btnSelectAll->click(); }},
      {"no check boxes", [&] { box.SetShowCheckBoxes(false); }},
      {"select", [&] { box.CheckProduct("00000003", true); }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    seen = {"-"};
    step();
    EXPECT_EQ(seen, box.SelectedProductCodes());
  }
  EXPECT_EQ(seen, Codes{"00000003"});
}

TEST(ReportFrames, TheConditionFollowsTheDaysAndTheButtonRunsTheActionUntilReleased) {
  testing::TZEKWorkstation ws;
  TCreateReportBox box;
  EXPECT_EQ(box.GetZEKContext(), "");
  TZEKContext empty;
  box.SetZEKContext(&empty);
  EXPECT_EQ(box.GetZEKContext(), "");  // no login yet
  box.SetZEKContext(&ClientRuntime().LoginContext());
  EXPECT_EQ(box.GetZEKContext(), ClientRuntime().LoginContext().AsString());

  TZEKActionList list;
  int runs = 0;
  TZEKAction* action = list.Add("actGetReport", "生成报表");
  action->OnExecute = [&](TZEKAction&) { ++runs; };
  TZEKClientDataSet* condition = nullptr;
  box.InitCreateReportComponentUI(action, nullptr, condition);
  ASSERT_EQ(condition, &box.cdsCondition);
  EXPECT_TRUE(condition->FieldByName("FromTime").IsNull());
  EXPECT_TRUE(condition->FieldByName("ToTime").IsNull());

  box.SetFromTime(QDate(2024, 5, 1));
  box.dtToTime->setDate(QDate(2024, 5, 3));
  EXPECT_EQ(ZEKDateTimeToString(condition->FieldByName("FromTime").AsDateTime()), "2024-05-01");
  EXPECT_TRUE(condition->FieldByName("ToTime").IsNull());  // its box is not ticked
  box.chkToTime->setChecked(true);
  EXPECT_EQ(ZEKDateTimeToString(condition->FieldByName("ToTime").AsDateTime()), "2024-05-03");
  box.chkFromTime->setChecked(false);
  EXPECT_TRUE(condition->FieldByName("FromTime").IsNull());

  EXPECT_EQ(box.SortOption(), "HappenTime");
  for (const char* option : {"PlaceName", "ProductName", "HappenTime"}) {
    box.SetSortOption(option);
    EXPECT_EQ(box.SortOption(), option);
  }

  EXPECT_EQ(box.btnCreate->text().toStdString(), "生成报表");
  box.btnCreate->click();
  EXPECT_EQ(runs, 1);
  box.FreeCreateReportComponentUI();
  box.btnCreate->click();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace zek
