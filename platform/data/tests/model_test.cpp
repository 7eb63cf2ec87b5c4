#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include "zek/data/ZEKDataSetModel.h"

namespace zek {
namespace {

using T = TZEKFieldType;

class ModelTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "data_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) app_ = new QCoreApplication(argc, argv);
  }
  void SetUp() override {
    cds.AddField(TZEKFieldDef("CODE", T::String, 4).Label("编号"));
    cds.AddField(TZEKFieldDef("HIDDEN", T::String, 4).Hidden());
    cds.AddField(TZEKFieldDef("AMOUNT", T::Integer).Label("数量"));
    cds.AddField(TZEKFieldDef("TWICE", T::Integer).Calculated());
    cds.OnCalcFields = [](TZEKClientDataSet& ds) {
      ds.FieldByName("TWICE").SetAsInteger(ds.FieldByName("AMOUNT").AsInteger() * 2);
    };
    cds.CreateDataSet();
    cds.AppendRecord({TZEKValue::Text("A"), TZEKValue::Text("h"), TZEKValue::Int(1)});
    cds.AppendRecord({TZEKValue::Text("B"), TZEKValue::Text("h"), TZEKValue::Int(2)});
    cds.AppendRecord({TZEKValue::Text("C"), TZEKValue::Null(), TZEKValue::Int(3)});
  }
  static QCoreApplication* app_;
  TZEKClientDataSet cds{"cds"};
};
QCoreApplication* ModelTest::app_ = nullptr;

TEST_F(ModelTest, ColumnsHeadersAndCells) {
  TZEKDataSetModel model(&cds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(model.rowCount(), 3);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("编号"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("数量"));
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString("TWICE"));
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), QString("B"));
  EXPECT_EQ(model.data(model.index(2, 2)).toString(), QString("6"));
  EXPECT_EQ(cds.RecNo(), 3);  // reading cells does not move the cursor
  EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
  EXPECT_EQ(model.ColumnOfField("amount"), 1);
}

TEST_F(ModelTest, EditsArePostedThroughTheDataSet) {
  TZEKDataSetModel model(&cds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSignalSpy rows(&model, &TZEKDataSetModel::CurrentRowChanged);
  ASSERT_TRUE(model.setData(model.index(0, 1), QString("7")));
  EXPECT_EQ(cds.RecNo(), 1);
  EXPECT_EQ(cds.FieldByName("AMOUNT").AsInteger(), 7);
  EXPECT_EQ(cds.ChangeCount(), 3);  // appended rows stay insertions
  EXPECT_EQ(model.data(model.index(0, 2)).toString(), QString("14"));
  EXPECT_GE(rows.count(), 1);
  EXPECT_FALSE(model.setData(model.index(1, 0), QString("TOOLONG")));
  EXPECT_TRUE(model.LastError().contains("CODE"));
  EXPECT_EQ(cds.State(), TZEKDataSetState::Browse);
  EXPECT_EQ(model.data(model.index(1, 0)).toString(), QString("B"));
}

TEST_F(ModelTest, FollowsFiltersAndLayoutChanges) {
  TZEKDataSetModel model(&cds);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  cds.SetFilter("AMOUNT > 1");
  cds.SetFiltered(true);
  EXPECT_EQ(model.rowCount(), 2);
  cds.FieldByName("HIDDEN").SetVisible(true);
  EXPECT_EQ(model.columnCount(), 4);
  EXPECT_GE(resets.count(), 2);
  cds.Close();
  EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace zek
