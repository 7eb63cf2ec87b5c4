// The sale-class privilege tool: run by name from the product window's tool service with a
// demo product row, its window and dialog driven offscreen against the server, the rows in
// SQLite afterwards, and what a grant changes at the sale window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/domain/product/ZEKPrivilegeCore.h"
#include "zek/domain/product/ZEKSnapInCore.h"
#include "zek/product/uCDProductShow.h"
#include "zek/product/uUIProductShow.h"
#include "zek/saleclassprivilege/uCDSaleClassPrivilege.h"
#include "zek/saleclassprivilege/ZEKUISaleClassPrivilege.h"
#include "zek/saleclassprivilege/uUISaleClassPrivilege.h"
#include "zek/saleclassprivilege/uUISaleClassPrivilegeProp.h"
#include "zek/services/ZEKCATicketOffice.h"
#include "zek/testing/workstation.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ui/ZEKPackage.h"
#include "zek/ui/ZEKUIRuntime.h"

namespace zek {
namespace {

using TWindow = TUISaleClassPrivilege;
using TProp = TUISaleClassPrivilegeProp;

zek::testing::TZEKWorkstationOptions Options() {
  zek::testing::TZEKWorkstationOptions o;
  o.Server = [](TZEKAppServerOptions& s) { s.login.requireSession = true; };
  o.Now = std::nullopt;  // the demo's sale classes apply around today
  return o;
}

class PrivilegeTool : public ::testing::Test {
protected:
  PrivilegeTool() : ws_(Options()), packages_({ZEKUISaleClassPrivilege_Package()}) {
    ws_.Server().Exec("UPDATE ZEK_PRODUCT SET STATUS = '2' WHERE PRODUCTCODE = '00000001'");
    for (const char* name : {"PRODUCTCODE", "MAPCODE", "CNAME", "STATUS", "CREATEUSER"})
      products_.AddField(TZEKFieldDef(name, TZEKFieldType::String, 40));
    products_.CreateDataSet();
    wrapper_ = GetProductWrapperIntf();
    wrapper_->SetProductDataSet(&products_);
    service_.Initialize(&ClientRuntime().LoginContext(), wrapper_);
  }
  ~PrivilegeTool() override { wrapper_->SetProductDataSet(nullptr); }

  void Product(const char* status, const char* creator) {
    products_.EmptyDataSet();
    products_.AppendRecord({TZEKValue::Text("00000001"), TZEKValue::Text("01"), TZEKValue::Text("演出"),
                            TZEKValue::Text(status), TZEKValue::Text(creator)});
  }

  // Runs the tool; `inWindow` drives the modal window and closes it.
  void Run(const std::function<void(TWindow&)>& inWindow) {
    ws_.Modals().Expect<TWindow>([&](TWindow& w) {
      inWindow(w);
      w.reject();
    });
    service_.ExecuteSnapIn(kSaleClassPrivilegeTool);
    EXPECT_EQ(UISaleClassPrivilege, nullptr);
  }

  // The privilege tree as the window's view shows it.
  static QAbstractItemModel& Tree(TWindow& w) { return *w.VST_Privilege->model(); }
  static QStandardItem* Node(TWindow& w, const char* group, const char* object, const char* type) {
    return _PrivilegeCoreIntf().FindPrivilegeNode(w.DataModule()->PrivilegeTree(), group, object, type);
  }
  static std::string Text(TWindow& w, int row, int column) {
    return Tree(w).index(row, column).data().toString().toStdString();
  }
  static std::string Text(TWindow& w, const QStandardItem* node, int column) { return Text(w, node->row(), column); }
  // Selects or clears the node's row in the view, as a click does.
  static void Select(TWindow& w, const QStandardItem* node, bool on) {
    w.VST_Privilege->selectionModel()->select(
        Tree(w).index(node->row(), 0),
        (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
  }

  std::string Grants(const std::string& object) {
    auto db = ws_.Server().OpenDirect();
    TZEKStatement s(*db, "SELECT GROUPCODE || '/' || OBJECTTYPE || '/' || SALECLASSCODE || '/' || SALECLASSLEVEL || '/' "
                         "|| CHANGEDISCOUNT || CHANGEPRINT FROM ZEK_SALECLASS_PRIVILEGE WHERE PRODUCTCODE = '00000001' "
                         "AND OBJECTCODE = ? ORDER BY 1");
    s.BindText(1, object);
    std::string out;
    while (s.Step()) out += s.ColumnText(0) + ";";
    return out;
  }

  std::vector<std::string> Prompts() {
    std::vector<std::string> out;
    for (const auto& r : ws_.Messages().Records()) out.push_back(r.Title + ":" + r.Text);
    return out;
  }

  zek::testing::TZEKWorkstation ws_;
  TZEKPackageScope packages_;
  TZEKClientDataSet products_{"cdsProduct"};
  std::shared_ptr<IProductDSWrapper> wrapper_;
  TpsCtrlCenterSnapInService service_;
};

TEST_F(PrivilegeTool, EnabledByProductAndEditableByItsCreator) {
  TpsCtrlCenterSnapIn tool;
  ASSERT_TRUE(FindpsCtrlCenterSnapIn("SaleClassPrivilege", tool));
  EXPECT_EQ(tool.caption, "销售权限");
  EXPECT_FALSE(service_.SnapInEnabled(kSaleClassPrivilegeTool));  // no product
  Product("1", "admin");
  EXPECT_FALSE(service_.SnapInEnabled(kSaleClassPrivilegeTool));
  Product("5", "admin");
  EXPECT_TRUE(service_.SnapInEnabled(kSaleClassPrivilegeTool));

  const struct {
    const char* status;
    const char* creator;
    bool modify;
  } cases[] = {{"2", "admin", true}, {"7", "admin", true}, {"2", "manager", false}, {"5", "admin", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + "/" + c.creator);
    Product(c.status, c.creator);
    Run([&](TWindow& w) {
      EXPECT_EQ(w.Caption(), "销售政策权限制定");
      EXPECT_EQ(Tree(w).rowCount(), 4);
      EXPECT_EQ(Tree(w).headerData(5, Qt::Horizontal).toString().toStdString(), "描述");
      QStandardItem* member = Node(w, "00001", "01", "M");
      ASSERT_NE(member, nullptr);
      EXPECT_EQ(Text(w, member, 2), "会员");
      EXPECT_EQ(Text(w, member, 3), "金卡会员");
      EXPECT_EQ(Text(w, member, 4), "有效");
      w.DataModule()->ActionList1->UpdateActions();
      EXPECT_EQ(w.btnAdd->isEnabled(), c.modify);
      EXPECT_EQ(w.btnModify->isEnabled(), c.modify);
      EXPECT_EQ(w.btnDel->isEnabled(), c.modify);
      EXPECT_TRUE(w.btnRetrieve->isEnabled());
      EXPECT_FALSE(w.btnHelp->isEnabled());
    });
  }
}

// The product window's 销售权限 button opens the tool on its current product.
TEST_F(PrivilegeTool, TheProductWindowOpensTheTool) {
  auto form = std::make_unique<TUIProductShow>();
  form->SnapIn()->SetContext(ClientRuntime().LoginContext().AsString());
  form->show();
  TCDProductShow& dm = *form->DataModule();
  ASSERT_TRUE(dm.cdsProduct.Locate("PRODUCTCODE", TZEKValue::Text("00000001")));
  ws_.Modals().Expect<TWindow>([&](TWindow& w) {
    EXPECT_EQ(w.DataModule()->ProductCode(), "00000001");
    EXPECT_TRUE(w.DataModule()->CanModify());  // admin created it; it is open for changes
    EXPECT_EQ(Tree(w).rowCount(), 4);
    w.reject();
  });
  dm.actSaleClassPrivilege->Execute();
  EXPECT_EQ(ws_.Modals().Shown().size(), 1u);
  EXPECT_TRUE(ws_.Messages().Records().empty());
}

// Objects ticked in the add dialog are saved with the ticked grants; the sale window offers
// the class to a user level that it did not offer before.
TEST_F(PrivilegeTool, AddedGrantsReachTheSaleWindow) {
  ws_.Server().Exec("UPDATE ZEK_SYSINFO_SHOW SET ISVALID = 'Y' WHERE CUSTOMMODULE = 'MEMBERSYSENABLE'");
  // The gift class is granted to the managers' levels only: an ordinary clerk may not use it.
  TZEKContext clerk = ClientRuntime().LoginContext();
  clerk.SetLoginUserLevel("N");
  clerk.SetLoginGroupCode("00001");
  // The gift class's code for the clerk, or "" when it is not offered.
  auto giftCode = [&] {
    TTicketOfficeShowDM dm;
    dm.cdsSaleClass.SetData(TCATicketOffice().GetSaleClass(ClientRuntime().LoginContext().AsString(), "00000001"));
    TTicketOfficeShowImpl apply;
    apply.SetContext(clerk.AsString());
    std::string counts;
    for (const char* level : FPriceLevel) counts += std::string(level) + (std::string(level) == "A" ? "=1\r\n" : "=0\r\n");
    zek::testing::TZEKTestMessages quiet;
    apply.SaleClassApply(counts, dm.cdsSaleClass, dm.cdsSaleClassLevel, dm.cdsSaleClassPrivileges);
    for (const auto& line : apply.ApplicableSaleClasses)
      if (line.rfind("06=", 0) == 0) return line;
    return std::string();
  };
  EXPECT_EQ(giftCode(), "");

  Product("2", "admin");
  Run([&](TWindow& w) {
    ws_.Modals().Expect<TProp>([&](TProp& d) {
      EXPECT_EQ(d.Caption(), "添加销售类别权限");
      // Objects holding privileges cannot be chosen again; a member class by its class.
      EXPECT_TRUE(d.FindNode(d.VST_Object, "所有用户")->isHidden());
      EXPECT_TRUE(d.FindNode(d.VST_Object, "用户等级/城市票务中心/中心管理员")->isHidden());
      EXPECT_FALSE(d.FindNode(d.VST_Object, "用户等级/城市票务中心/普通用户")->isHidden());
      EXPECT_TRUE(d.FindNode(d.VST_Object, "会员/金卡会员")->isHidden());
      EXPECT_FALSE(d.FindNode(d.VST_Object, "会员/银卡会员")->isHidden());
      EXPECT_EQ(d.FindNode(d.VST_Object, "用户等级")->childCount(), 2);
      // A group by itself is no object; ticking it takes each of its levels along.
      TObjectInfoData entry;
      EXPECT_FALSE(TProp::GetObjectInfoData(d.FindNode(d.VST_Object, "用户等级/星光大剧院售票处"), entry));
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级/星光大剧院售票处"), true);
      EXPECT_EQ(d.ObjectList.Count(), 3);
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级/星光大剧院售票处/用户组管理员"), false);
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级/星光大剧院售票处/中心管理员"), false);
      EXPECT_EQ(d.FindNode(d.VST_Object, "用户等级/星光大剧院售票处")->checkState(0), Qt::PartiallyChecked);
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级/城市票务中心/普通用户"), true);
      d.SetChecked(d.FindNode(d.VST_Object, "会员/银卡会员"), true);
      // Ticking the whole 用户等级 root passes over hidden levels.
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级"), true);
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级"), false);
      EXPECT_EQ(d.ObjectList.Count(), 1);
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级/城市票务中心/普通用户"), true);
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级/星光大剧院售票处/普通用户"), true);
      d.SetChecked(d.FindNode(d.VST_Object, "会员/银卡会员"), true);
      EXPECT_EQ(d.ObjectList.All(),
                (std::vector<TObjectInfoData>{{"M", "M", "02", "Y"}, {"L", "00001", "N", "Y"}, {"L", "00002", "N", "Y"}}));

      EXPECT_EQ(d.FindNode(d.VST_SaleClass, "赠票")->childCount(), 4 + 2);
      d.SetChecked(d.FindNode(d.VST_SaleClass, "赠票/A"), true);
      d.SetChecked(d.FindNode(d.VST_SaleClass, "赠票/允许修改打印选项"), true);
      d.btnOK->click();
    });
    w.btnAdd->click();
    EXPECT_EQ(Tree(w).rowCount(), 7);
    QStandardItem* added = Node(w, "00001", "N", "L");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Text(w, added, 3), "普通用户");
    EXPECT_EQ(Text(w, added, 5), "赠票(A; 允许改变打印选项 ;);");
    EXPECT_EQ(w.VST_PrivilegeGetHint(added), "赠票(A; 允许改变打印选项 ;);");
    ASSERT_NE(Node(w, "00001", "02", "M"), nullptr);
    EXPECT_EQ(Text(w, Node(w, "00001", "02", "M"), 3), "银卡会员");
  });
  EXPECT_EQ(Prompts(), std::vector<std::string>{"提示信息:添加销售类别权限成功！"});
  EXPECT_EQ(Grants("N"), "00001/L/06/A/NY;00002/L/06/A/NY;");
  EXPECT_EQ(Grants("02"), "00001/M/06/A/NY;");
  EXPECT_EQ(ws_.Server().QueryText("SELECT DESCRIPTION FROM ZEK_PRIVILEGE_OBJECT WHERE PRODUCTCODE = '00000001' AND OBJECTCODE = '02'", "-"),
            "赠票(A; 允许改变打印选项 ;);");
  // Level A is also granted to a member class: a member class for the clerk now.
  EXPECT_EQ(giftCode(), "06=3");
}

// A save the server refuses is told, the rows are read again, and the tree shows no object
// that was not saved; a failed delete leaves the object where it was.
TEST_F(PrivilegeTool, RefusedSavesAndDeletesShowNothingUnsaved) {
  Product("2", "admin");
  Run([&](TWindow& w) {
    ws_.Modals().Expect<TProp>([&](TProp& d) {
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级/星光大剧院售票处/普通用户"), true);
      d.SetChecked(d.FindNode(d.VST_SaleClass, "普通票/B"), true);
      // Meanwhile another workstation grants the same object.
      ws_.Server().Exec("INSERT INTO ZEK_PRIVILEGE_OBJECT (NODECODE, GROUPCODE, OBJECTCODE, OBJECTTYPE, PRODUCTCODE, "
                        "CNAME) VALUES ('01', '00002', 'N', 'L', '00000001', '别人加的')");
      d.btnOK->click();
    });
    w.btnAdd->click();
    EXPECT_EQ(Tree(w).rowCount(), 4);
    EXPECT_EQ(w.DataModule()->cdsObject.RecordCount(), 5);  // read again: the other's row
    EXPECT_EQ(w.DataModule()->cdsObject.ChangeCount(), 0);

    // A delete the server refuses (the product is closed for changes meanwhile).
    ws_.Server().Exec("UPDATE ZEK_PRODUCT SET STATUS = '5' WHERE PRODUCTCODE = '00000001'");
    Select(w, Node(w, "00001", "(SYSTEM)", "D"), true);
    ws_.Messages().AnswerYes();
    w.btnDel->click();
    EXPECT_NE(Node(w, "00001", "(SYSTEM)", "D"), nullptr);
    EXPECT_TRUE(w.DataModule()->cdsObject.Locate("OBJECTCODE", TZEKValue::Text("(SYSTEM)")));
  });
  const auto records = ws_.Messages().Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Title + ":" + records[0].Text, "提示信息:已经添加了该对象");
  EXPECT_EQ(records[1].Kind, TZEKMessageKind::Confirm);
  EXPECT_EQ(records[2].Kind, TZEKMessageKind::Error);
  EXPECT_NE(records[2].Text.find("无权修改演出"), std::string::npos);
  EXPECT_EQ(Grants("N"), "");
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_PRIVILEGE_OBJECT WHERE PRODUCTCODE = '00000001' AND OBJECTCODE = '(SYSTEM)'"), 1);
}

TEST_F(PrivilegeTool, EditAndDeleteTheSelectedObject) {
  Product("2", "admin");
  Run([&](TWindow& w) {
    // Nothing selected: told, and nothing asked.
    w.btnDel->click();
    w.btnModify->click();
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Message:请选择要删除的对象！", "Message:请选择要编辑的对象！"}));
    ws_.Messages().Clear();

    Select(w, Node(w, "00001", "G", "L"), true);
    ws_.Modals().Expect<TProp>([&](TProp& d) {
      EXPECT_EQ(d.Caption(), "编辑销售类别权限");
      // Only the object's own path, open and without check boxes.
      ASSERT_EQ(d.VST_Object->topLevelItemCount(), 1);
      QTreeWidgetItem* level = d.FindNode(d.VST_Object, "用户等级/城市票务中心/用户组管理员");
      ASSERT_NE(level, nullptr);
      EXPECT_EQ(d.FindNode(d.VST_Object, "用户等级")->childCount(), 1);
      EXPECT_FALSE(level->data(0, Qt::CheckStateRole).isValid());  // no check box
      EXPECT_TRUE(d.FindNode(d.VST_Object, "用户等级")->isExpanded());
      // Its grants ticked: every level of every class, with both options.
      EXPECT_EQ(d.FindNode(d.VST_SaleClass, "赠票/C")->checkState(0), Qt::Checked);
      EXPECT_EQ(d.FindNode(d.VST_SaleClass, "赠票/允许修改制定的折扣")->checkState(0), Qt::Checked);
      EXPECT_EQ(d.SaleClassList.Count(), 7 * 4);
      EXPECT_TRUE(d.chkValid->isChecked());
      // No level left: the grants go, the validity stays.
      for (int i = 0; i < d.VST_SaleClass->topLevelItemCount(); ++i)
        for (int j = 0; j < d.VST_SaleClass->topLevelItem(i)->childCount(); ++j)
          d.SetChecked(d.VST_SaleClass->topLevelItem(i)->child(j), false);
      EXPECT_EQ(d.SaleClassList.Count(), 0);
      d.chkValid->setChecked(false);
      d.btnOK->click();
    });
    w.btnModify->click();
    EXPECT_EQ(Text(w, Node(w, "00001", "G", "L"), 5), "");

    Select(w, Node(w, "00001", "G", "L"), false);
    Select(w, Node(w, "00001", "C", "L"), true);
    ws_.Messages().AnswerYes();
    w.btnDel->click();
    EXPECT_EQ(Node(w, "00001", "C", "L"), nullptr);
    EXPECT_EQ(Tree(w).rowCount(), 3);
    // The hint of another object after the delete still describes that object.
    EXPECT_EQ(w.VST_PrivilegeGetHint(Node(w, "00001", "01", "M")), "金卡会员九折(A;B;C;D;);");
  });
  EXPECT_EQ(Prompts(), (std::vector<std::string>{"提示信息:编辑销售类别权限成功！", "请确认:您确定要删除这个对象吗",
                                                 "提示:删除成功！"}));
  EXPECT_EQ(Grants("G"), "");
  EXPECT_EQ(ws_.Server().QueryText("SELECT ISVALID || '[' || IFNULL(DESCRIPTION, '') || ']' FROM ZEK_PRIVILEGE_OBJECT "
                                   "WHERE PRODUCTCODE = '00000001' AND OBJECTCODE = 'G'",
                                   "-"),
            "Y[]");
  EXPECT_EQ(Grants("C"), "");
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_PRIVILEGE_OBJECT WHERE PRODUCTCODE = '00000001' AND OBJECTCODE = 'C'"), 0);
}

// The dialog's 是否有效权限 box is what the save writes, for an object edited and for the
// objects added.
TEST_F(PrivilegeTool, TheValidityBoxIsSaved) {
  Product("2", "admin");
  Run([&](TWindow& w) {
    Select(w, Node(w, "00001", "G", "L"), true);
    ws_.Modals().Expect<TProp>([&](TProp& d) {
      EXPECT_TRUE(d.chkValid->isChecked());
      d.chkValid->click();
      d.btnOK->click();
    });
    w.btnModify->click();
    EXPECT_EQ(Text(w, Node(w, "00001", "G", "L"), 4), "无效");

    ws_.Modals().Expect<TProp>([&](TProp& d) {
      EXPECT_TRUE(d.chkValid->isChecked());  // a new dialog starts valid
      d.SetChecked(d.FindNode(d.VST_Object, "用户等级/城市票务中心/普通用户"), true);
      d.SetChecked(d.FindNode(d.VST_SaleClass, "普通票/B"), true);
      d.chkValid->click();
      d.btnOK->click();
    });
    w.btnAdd->click();
    EXPECT_EQ(Text(w, Node(w, "00001", "N", "L"), 4), "无效");
  });
  EXPECT_EQ(ws_.Server().QueryText("SELECT GROUP_CONCAT(OBJECTCODE || ISVALID, ',') FROM (SELECT * FROM "
                                   "ZEK_PRIVILEGE_OBJECT WHERE PRODUCTCODE = '00000001' AND OBJECTCODE IN ('G', 'N') "
                                   "ORDER BY OBJECTCODE)",
                                   "-"),
            "GN,NN");
}

// Building the rows fails (the object went from the list meanwhile): the error is shown,
// nothing is sent, and 确定 can be pressed again.
TEST_F(PrivilegeTool, ARowBuildingErrorKeepsTheDialogOpen) {
  Product("2", "admin");
  Run([&](TWindow& w) {
    TCDSaleClassPrivilege& m = *w.DataModule();
    Select(w, Node(w, "00001", "G", "L"), true);
    ws_.Modals().Expect<TProp>([&](TProp& d) {
      d.SetChecked(d.FindNode(d.VST_SaleClass, "普通票/A"), false);
      ASSERT_TRUE(m.cdsObject.Locate("OBJECTCODE;OBJECTTYPE", {TZEKValue::Text("G"), TZEKValue::Text("L")}));
      m.cdsObject.Delete();
      d.btnOK->click();
      EXPECT_TRUE(d.isVisible());
      EXPECT_TRUE(m.actSave->Enabled());
      EXPECT_EQ(m.cdsObject.ChangeCount(), 0);
      d.btnClose->click();
    });
    w.btnModify->click();
  });
  const auto records = ws_.Messages().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, TZEKMessageKind::Error);
  EXPECT_EQ(records[0].Title, "Error");
  EXPECT_EQ(ws_.Server().QueryInt("SELECT COUNT(*) FROM ZEK_SALECLASS_PRIVILEGE WHERE PRODUCTCODE = '00000001' AND "
                                  "OBJECTCODE = 'G'"),
            7 * 4);  // nothing was sent
}

TEST_F(PrivilegeTool, HeaderClickSortsAndTurnsTheOrder) {
  Product("2", "admin");
  Run([&](TWindow& w) {
    auto column = [&](int c) {
      std::vector<std::string> out;
      for (int i = 0; i < Tree(w).rowCount(); ++i) out.push_back(Text(w, i, c));
      return out;
    };
    w.VST_Privilege->header()->sectionClicked(2);
    auto up = column(2);
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end(), [](const std::string& a, const std::string& b) {
      return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    }));
    w.VST_Privilege->header()->sectionClicked(2);
    auto down = column(2);
    std::reverse(up.begin(), up.end());
    EXPECT_EQ(down.front(), up.front());
    // A row moves whole, its record with its texts; no cell can be edited in the view.
    QStandardItem* member = Node(w, "00001", "01", "M");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(Text(w, member, 3), "金卡会员");
    EXPECT_EQ(w.VST_PrivilegeGetHint(member), "金卡会员九折(A;B;C;D;);");
    for (int r = 0; r < Tree(w).rowCount(); ++r)
      for (int c = 0; c < Tree(w).columnCount(); ++c)
        EXPECT_FALSE(Tree(w).flags(Tree(w).index(r, c)) & Qt::ItemIsEditable) << r << "/" << c;
    // The hint over any column of a row describes that row's object.
    const QModelIndex cell = Tree(w).index(member->row(), 3);
    const QPoint at = w.VST_Privilege->visualRect(cell).center();
    QHelpEvent help(QEvent::ToolTip, at, w.VST_Privilege->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(w.VST_Privilege->viewport(), &help);
    EXPECT_EQ(QToolTip::text().toStdString(), "金卡会员九折(A;B;C;D;);");
  });
}

// The description column is as wide as its longest text, so none is cut.
TEST_F(PrivilegeTool, TheDescriptionColumnShowsEachDescriptionWhole) {
  Product("2", "admin");
  Run([&](TWindow& w) {
    QHeaderView& header = *w.VST_Privilege->header();
    const int description = kZEKPrivilegeColumns - 1;
    EXPECT_EQ(header.model()->headerData(description, Qt::Horizontal).toString().toStdString(), "描述");
    const QFontMetrics metrics(w.VST_Privilege->font());
    int longest = 0;
    for (int r = 0; r < Tree(w).rowCount(); ++r)
      longest = std::max(longest, metrics.horizontalAdvance(Tree(w).index(r, description).data().toString()));
    EXPECT_GT(longest, 250) << "the demo's descriptions are longer than the column's first width";
    EXPECT_GE(header.sectionSize(description), longest);
  });
}

// ---------------------------------------------------------------- descriptions

struct TGrantRow {
  const char* saleClass;
  const char* level;
  const char* discount;
  const char* print;
};

TEST(PrivilegeDescription, OneGroupPerClassWithItsOptions) {
  zek::testing::TZEKTestMessages messages;
  TCDSaleClassPrivilege m;
  for (const char* name : {"SALECLASSCODE", "CNAME", "SORTCODE"})
    m.cdsSaleClassBrief.AddField(TZEKFieldDef(name, TZEKFieldType::String, 64));
  m.cdsSaleClassBrief.CreateDataSet();
  // Grants run in class code order: 01, then 02.
  m.cdsSaleClassBrief.AppendRecord({TZEKValue::Text("01"), TZEKValue::Text("团体票"), TZEKValue::Text("01")});
  m.cdsSaleClassBrief.AppendRecord({TZEKValue::Text("02"), TZEKValue::Text("赠票"), TZEKValue::Text("08")});
  m.cdsSaleClassBrief.AppendRecord(
      {TZEKValue::Text("L"), TZEKValue::Text("X很很很很很很很很很很很很很很很"), TZEKValue::Text("01")});
  const struct {
    const char* name;
    std::vector<TGrantRow> grants;
    const char* single;
    const char* multi;
  } cases[] = {
      {"no grants", {}, "", ""},
      {"two classes",
       {{"02", "C", "N", "N"}, {"01", "A", "N", "Y"}, {"01", "B", "N", "Y"}},
       "团体票(A;B; 允许改变打印选项 ;);赠票(C;);",
       "团体票(A;B; 允许改变打印选项 ;);\r赠票(C;);"},
      {"both options", {{"01", "A", "Y", "Y"}}, "团体票(A; 允许改变打印选项 ; 允许修改制定的折扣 ;);",
       "团体票(A; 允许改变打印选项 ; 允许修改制定的折扣 ;);"},
      {"an unknown class between", {{"02", "C", "N", "N"}, {"01", "A", "N", "N"}, {"015", "B", "N", "N"}},
       "团体票(A;);赠票(C;);", "团体票(A;);\r赠票(C;);"},
      {"an unknown class last", {{"01", "A", "N", "N"}, {"09", "B", "N", "N"}}, "团体票(A;);", "团体票(A;);"},
  };
  m.cdsObject.CreateDataSet();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.cdsObject.Append();
    for (const auto& [f, v] : std::vector<std::pair<const char*, std::string>>{
             {"NODECODE", "01"}, {"GROUPCODE", "00001"}, {"OBJECTCODE", std::to_string(n++)}, {"OBJECTTYPE", "L"},
             {"PRODUCTCODE", "00000001"}, {"PRIVILEGETYPE", "S"}})
      m.cdsObject.FieldByName(f).SetAsString(v);
    m.cdsObject.Post();
    for (const auto& g : c.grants) {
      m.cdsSaleClassPrivilege.Append();
      m.cdsSaleClassPrivilege.FieldByName("SALECLASSCODE").SetAsString(g.saleClass);
      m.cdsSaleClassPrivilege.FieldByName("SALECLASSLEVEL").SetAsString(g.level);
      m.cdsSaleClassPrivilege.FieldByName("CHANGEDISCOUNT").SetAsString(g.discount);
      m.cdsSaleClassPrivilege.FieldByName("CHANGEPRINT").SetAsString(g.print);
      m.cdsSaleClassPrivilege.Post();
    }
    EXPECT_EQ(m.GetDescription(false), c.single);
    EXPECT_EQ(m.GetDescription(true), c.multi);
  }
  // The stored description keeps what fits its 30 bytes, cut between characters.
  m.cdsObject.Append();
  for (const auto& [f, v] : std::vector<std::pair<const char*, std::string>>{
           {"NODECODE", "01"}, {"GROUPCODE", "00001"}, {"OBJECTCODE", "LONG"}, {"OBJECTTYPE", "L"},
           {"PRODUCTCODE", "00000001"}, {"PRIVILEGETYPE", "S"}})
    m.cdsObject.FieldByName(f).SetAsString(v);
  m.cdsObject.Post();
  m.cdsSaleClassPrivilege.Append();
  m.cdsSaleClassPrivilege.FieldByName("SALECLASSCODE").SetAsString("L");
  m.cdsSaleClassPrivilege.FieldByName("SALECLASSLEVEL").SetAsString("A");
  m.cdsSaleClassPrivilege.Post();
  m.SetObjectSaleClassPrivilegeDesc();
  ASSERT_TRUE(m.cdsObject.Locate("OBJECTCODE", TZEKValue::Text("LONG")));
  EXPECT_EQ(m.cdsObject.FieldByName("TempDesc").AsString(), "X很很很很很很很很很很很很很很很(A;);");
  EXPECT_EQ(m.cdsObject.FieldByName("DESCRIPTION").AsString(), "X很很很很很很很很很很很很很很");  // 29 bytes
  EXPECT_EQ(m.cdsObject.ChangeCount(), 0);
}

}  // namespace
}  // namespace zek
