// Both password programs through their real windows, against the application server
// in-process on a fresh SQLite file, over loopback.
#include "zek/admintools/ZEKAdminTools.h"
#include "zek/admintools/uCDConvertPassword.h"
#include "zek/admintools/uCDUniversal_Password.h"
#include "zek/admintools/uUIConvertPassword.h"
#include "zek/admintools/uUIUniversal_Password.h"
#include "zek/foundation/ZEKLocalAdmin.h"
#include "zek/server/ZEKLogin.h"
#include "zek/testing/scripts.h"
#include "zek/testing/test_server.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

using namespace zek;
using zek::testing::TZEKTestMessages;

namespace {

// MD5 of bytes as 32 upper-case hex digits, computed apart from the programs' own digest.
std::string Md5(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_md5(), nullptr);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

// A loopback port on which nothing listens.
int DeadPort() {
  int port = 0;
  {
    zek::testing::TZEKTestServer gone;
    port = gone.Port();
  }
  return port;
}

using TRow = std::vector<std::optional<std::string>>;

class AdminTest : public ::testing::Test {
protected:
  std::vector<TRow> Query(const std::string& sql) {
    auto db = server.OpenDirect();
    TZEKStatement s(*db, sql);
    std::vector<TRow> rows;
    while (s.Step()) {
      TRow row;
      for (int i = 0; i < s.ColumnCount(); ++i)
        row.push_back(s.ColumnType(i) == SQLITE_NULL ? std::nullopt : std::optional<std::string>(s.ColumnText(i)));
      rows.push_back(std::move(row));
    }
    return rows;
  }
  // NODECODE -> UNIVERSALPASSWORD
  std::map<std::string, std::optional<std::string>> Universal() {
    std::map<std::string, std::optional<std::string>> out;
    for (auto& r : Query("SELECT NODECODE, UNIVERSALPASSWORD FROM ZEK_UNIVERSAL_PASSWORD")) out[*r[0]] = r[1];
    return out;
  }
  // "node/user" -> ZEKPASSWORD
  std::map<std::string, std::optional<std::string>> Users() {
    std::map<std::string, std::optional<std::string>> out;
    for (auto& r : Query("SELECT NODECODE, USERCODE, ZEKPASSWORD FROM ZEK_USER")) out[*r[0] + "/" + *r[1]] = r[2];
    return out;
  }
  void AddUser(const std::string& node, const std::string& user, const char* password) {
    auto db = server.OpenDirect();
    TZEKStatement s(*db, "INSERT INTO ZEK_USER (NODECODE, USERCODE, ZEKPASSWORD) VALUES (?1, ?2, ?3)");
    s.BindText(1, node);
    s.BindText(2, user);
    if (password) s.BindText(3, password);
    else s.BindNull(3);
    s.Step();
  }
  // Every value the server stores into the universal password table, in order.
  void AuditUniversal() {
    server.Exec(
        "CREATE TABLE AUDIT (V TEXT);"
        "CREATE TRIGGER AUDIT_I AFTER INSERT ON ZEK_UNIVERSAL_PASSWORD BEGIN INSERT INTO AUDIT VALUES "
        "(NEW.UNIVERSALPASSWORD); END;"
        "CREATE TRIGGER AUDIT_U AFTER UPDATE ON ZEK_UNIVERSAL_PASSWORD BEGIN INSERT INTO AUDIT VALUES "
        "(NEW.UNIVERSALPASSWORD); END;");
  }
  std::vector<std::string> Audit() {
    std::vector<std::string> out;
    for (auto& r : Query("SELECT V FROM AUDIT ORDER BY rowid")) out.push_back(r[0].value_or("<null>"));
    return out;
  }
  std::vector<std::string> Texts(const char* title) {
    std::vector<std::string> out;
    for (const auto& r : messages.Records()) {
      EXPECT_EQ(r.Title, title) << r.Text;
      out.push_back(std::string(MessageKindName(r.Kind)) + ":" + r.Text);
    }
    return out;
  }

  // Guarded as zek-appserver runs: the programs reach it with its local-administration token.
  zek::testing::TZEKTestServer server{[](TZEKAppServerOptions& o) { o.login.requireSession = true; }};
  TZEKTestMessages messages;
};

void Fill(QLineEdit* ip, QLineEdit* port, QLineEdit* node, const std::string& host, const std::string& portText,
          const std::string& nodeCode) {
  ip->setText(QString::fromStdString(host));
  port->setText(QString::fromStdString(portText));
  node->setText(QString::fromStdString(nodeCode));
}

// ---------------------------------------------------------------- ZEKUniversal_Password

class UniversalPasswordTest : public AdminTest {
protected:
  void Press(const std::string& node, const std::string& password, std::string port = "") {
    if (port.empty()) port = std::to_string(server.Port());
    Fill(form.etIP, form.etPort, form.etNodeCode, "127.0.0.1", port, node);
    form.Edit1->setText(QString::fromStdString(password));
    form.BitBtn1->click();
  }
  std::vector<std::string> Shown() { return Texts("通用密码"); }

  TUIUniversal_Password form;
};

TEST_F(UniversalPasswordTest, WindowHoldsItsFieldsAndTheActionOfItsDataModule) {
  EXPECT_EQ(form.Caption(), "通用密码");
  EXPECT_EQ(form.GroupBox1->title().toStdString(), "参数设置");
  EXPECT_EQ(form.GroupBox2->title().toStdString(), "通用密码");
  EXPECT_EQ(form.Label1->text().toStdString(), "IP：");
  EXPECT_EQ(form.Label2->text().toStdString(), "PORT：");
  EXPECT_EQ(form.Label3->text().toStdString(), "NODECODE：");
  EXPECT_EQ(form.Label4->text().toStdString(), "通用密码：");
  EXPECT_EQ(form.Edit1->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.etIP->nextInFocusChain(), form.etPort);
  EXPECT_EQ(form.etPort->nextInFocusChain(), form.etNodeCode);
  TCDUniversal_Password* dm = form.DataModule();
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->parent(), &form);
  EXPECT_EQ(dm->actExecute->Caption(), "执行");
  EXPECT_EQ(dm->ActionList1->Find("actExecute"), dm->actExecute);
  EXPECT_EQ(form.BitBtn1->text().toStdString(), "执行");
  EXPECT_EQ(UIUniversal_Password, &form);
  EXPECT_EQ(CDUniversal_Password, dm);
  // A new context's text: empty lines but for the Boolean and the numbers.
  EXPECT_EQ(dm->ctx.AsString(), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n0\r\n");

  // The edits hand their trimmed texts to the data module as they change.
  Fill(form.etIP, form.etPort, form.etNodeCode, "  127.0.0.1 ", "\t6666 ", " ab01  ");
  EXPECT_EQ(dm->ServerHost(), "127.0.0.1");
  EXPECT_EQ(dm->PortText(), "6666");
  EXPECT_EQ(dm->NodeCode(), "ab01");
}

// A node without a row gets one holding the digest; the row keeps the node code as typed
// while the digest text has it in capitals and the password without outer blanks.
TEST_F(UniversalPasswordTest, NewNodeGetsOneRowWithTheDigest) {
  struct TCase {
    const char* node;
    const char* password;
    std::string digestText;  // the bytes that are digested (code page 936)
  };
  const TCase cases[] = {
      {"0001", "secret", "NODECODE=0001; PASSWORD=secret;"},
      {"ab01", "  pass word \t", "NODECODE=AB01; PASSWORD=pass word;"},
      // 密码 in code page 936 is C3DC C2EB; the non-ASCII node code is left as it is (B1B1 BEA9).
      {"北京x", "密码123", "NODECODE=\xB1\xB1\xBE\xA9X; PASSWORD=\xC3\xDC\xC2\xEB" "123;"},
  };
  AuditUniversal();
  server.Exec("INSERT INTO ZEK_UNIVERSAL_PASSWORD VALUES ('9999', 'KEEP')");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.node);
    messages.Clear();
    server.Exec("DELETE FROM AUDIT");
    Press(c.node, c.password);
    EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:更新成功"});
    auto rows = Universal();
    ASSERT_TRUE(rows.count(c.node));
    EXPECT_EQ(rows[c.node], Md5(c.digestText));
    // The placeholder never reaches the server: the only value stored is the digest.
    EXPECT_EQ(Audit(), std::vector<std::string>{Md5(c.digestText)});
    EXPECT_EQ(form.DataModule()->cdsUniversal_Password.ChangeCount(), 0);
  }
  EXPECT_EQ(Universal().size(), 4u);
  EXPECT_EQ(Universal()["9999"], "KEEP");
  // The digests of the first two cases, as known values.
  EXPECT_EQ(Universal()["0001"], "1869D44FECDE8DA190EEF030D50F3BA2");
  EXPECT_EQ(Universal()["ab01"], "C8BCE3E9382EC6638AB9FED324482466");
}

TEST_F(UniversalPasswordTest, ExistingRowIsRewrittenAndARerunStillSucceeds) {
  server.Exec("INSERT INTO ZEK_UNIVERSAL_PASSWORD VALUES ('0001', 'OLD'), ('0002', 'OTHER')");
  Press("0001", "secret");
  EXPECT_EQ(Universal()["0001"], "1869D44FECDE8DA190EEF030D50F3BA2");
  EXPECT_EQ(Universal()["0002"], "OTHER");
  EXPECT_EQ(Universal().size(), 2u);
  // The same password again: the row is found as it is and nothing changes.
  Press("0001", "secret");
  Press("0001", "密码123");
  EXPECT_EQ(Universal()["0001"], "F2B7C18866D6FBCE9C94345496BF9859");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"prompt:更新成功", "prompt:更新成功", "prompt:更新成功"}));
}

// A stored value longer than the field is loaded whole, so the row is found by its real
// value and rewritten, never cut into 32 characters that could pass as a digest.
TEST_F(UniversalPasswordTest, StoredValueLongerThanTheFieldIsReplacedWhole) {
  const std::string longValue(40, '7');
  server.Exec("INSERT INTO ZEK_UNIVERSAL_PASSWORD VALUES ('0001', '" + longValue + "')");
  Press("0001", "secret");
  EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:更新成功"});
  EXPECT_EQ(Universal()["0001"], "1869D44FECDE8DA190EEF030D50F3BA2");
}

TEST_F(UniversalPasswordTest, EmptyPasswordIsRefusedBeforeAnyConnection) {
  server.Exec("INSERT INTO ZEK_UNIVERSAL_PASSWORD VALUES ('0001', 'OLD')");
  for (const char* password : {"", "   ", "\t "}) {
    messages.Clear();
    Press("0001", password);
    EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:请输入通用密码!"});
  }
  // Not even a connection is tried: a dead port gives the same prompt.
  messages.Clear();
  Press("0001", "", std::to_string(DeadPort()));
  EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:请输入通用密码!"});
  EXPECT_EQ(Universal()["0001"], "OLD");
}

TEST_F(UniversalPasswordTest, RefusedChangeSetReportsFailureAndKeepsTheLog) {
  server.Exec(
      "CREATE TRIGGER REFUSE BEFORE INSERT ON ZEK_UNIVERSAL_PASSWORD BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  Press("0001", "secret");
  EXPECT_EQ(Shown(), std::vector<std::string>{"warning:更新失败！"});
  EXPECT_TRUE(Universal().empty());
  EXPECT_EQ(form.DataModule()->cdsUniversal_Password.ChangeCount(), 1);
  // Once the server takes it, the next press stores the row.
  server.Exec("DROP TRIGGER REFUSE");
  messages.Clear();
  Press("0001", "secret");
  EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:更新成功"});
  EXPECT_EQ(Universal()["0001"], "1869D44FECDE8DA190EEF030D50F3BA2");
}

// A quote in the node code stays inside the literal: the query finds no other node's row
// and the new row carries the whole text as its node code.
TEST_F(UniversalPasswordTest, NodeCodeWithQuoteReachesNoOtherRow) {
  server.Exec("INSERT INTO ZEK_UNIVERSAL_PASSWORD VALUES ('0001', 'A'), ('0002', 'B')");
  const std::string node = "x' OR '1'='1";
  Press(node, "secret");
  EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:更新成功"});
  auto rows = Universal();
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows["0001"], "A");
  EXPECT_EQ(rows["0002"], "B");
  EXPECT_EQ(rows[node], Md5("NODECODE=X' OR '1'='1; PASSWORD=secret;"));
}

// A node code longer than its field cannot make a row: the press fails with the data set's
// message instead of storing a cut node code.
TEST_F(UniversalPasswordTest, NodeCodeTooLongForItsFieldStoresNothing) {
  Press(std::string(21, 'N'), "secret");
  ASSERT_EQ(messages.Records().size(), 1u);
  EXPECT_EQ(messages.Records()[0].Kind, TZEKMessageKind::Error);
  EXPECT_TRUE(Universal().empty());
  EXPECT_EQ(form.DataModule()->cdsUniversal_Password.State(), TZEKDataSetState::Browse);
  // The window stays usable.
  messages.Clear();
  Press(std::string(20, 'N'), "secret");
  EXPECT_EQ(Texts("通用密码"), std::vector<std::string>{"prompt:更新成功"});
  EXPECT_EQ(Universal().size(), 1u);
}

TEST(AdminPortNumber, TakesSignedDecimalIntegersOnly) {
  EXPECT_EQ(AdminPortNumber("6666"), 6666);
  EXPECT_EQ(AdminPortNumber("+80"), 80);
  EXPECT_EQ(AdminPortNumber("-1"), -1);
  EXPECT_EQ(AdminPortNumber("2147483647"), 2147483647);
  for (const char* bad : {"", "+", "-", "+-1", "1 2", "0x10", "12.0", "2147483648", "六"})
    EXPECT_THROW(AdminPortNumber(bad), EZEKAdminError) << bad;
}

TEST(AdminCommandLine, HelpPrintsTheUsageAndAnythingElseIsAnError) {
  struct Case {
    std::vector<const char*> args;
    std::optional<int> code;
    bool onOut;  // the usage went to standard output, not to standard error
  };
  const std::vector<Case> cases = {
      {{"P"}, std::nullopt, false},
      {{"P", "--help"}, 0, true},
      {{"P", "-h"}, 0, true},
      {{"P", "--port"}, 2, false},
      {{"P", "--help", "x"}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args.back() : "(none)");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(AdminCommandLine(static_cast<int>(c.args.size()), c.args.data(), "P", "Does one thing.", out, err), c.code);
    auto text = [](std::FILE* f) {
      std::string s(4096, '\0');
      std::rewind(f);
      s.resize(std::fread(s.data(), 1, s.size(), f));
      std::fclose(f);
      return s;
    };
    const std::string o = text(out), e = text(err);
    if (!c.code) {
      EXPECT_TRUE(o.empty() && e.empty());
      continue;
    }
    const std::string& usage = c.onOut ? o : e;
    EXPECT_NE(usage.find("usage: P [--help]"), std::string::npos);
    EXPECT_NE(usage.find("Does one thing."), std::string::npos);
    EXPECT_TRUE((c.onOut ? e : o).empty());
    if (!c.onOut) {
      EXPECT_NE(e.find("unknown option"), std::string::npos);
    }
  }
}

// ---------------------------------------------------------------- both programs

class ConvertPasswordTest : public AdminTest {
protected:
  void Press(const std::string& node, std::string port = "", const std::string& host = "127.0.0.1") {
    if (port.empty()) port = std::to_string(server.Port());
    Fill(form.etIP, form.etPort, form.etNodeCode, host, port, node);
    form.BitBtn1->click();
  }
  std::vector<std::string> Shown() { return Texts("密码转换"); }

  TUIConvertPassword form;
};

TEST_F(AdminTest, HostOrPortEmptyDoesNothingInBothPrograms) {
  server.Exec("INSERT INTO ZEK_UNIVERSAL_PASSWORD VALUES ('0001', 'OLD')");
  AddUser("0001", "u1", "abc");
  const std::string port = std::to_string(server.Port());
  struct TCase {
    const char* host;
    std::string port;
  };
  const TCase cases[] = {{"", port}, {"127.0.0.1", ""}, {"   ", port}, {"127.0.0.1", "  "}, {"", ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.host) + "|" + c.port);
    TUIUniversal_Password universal;
    Fill(universal.etIP, universal.etPort, universal.etNodeCode, c.host, c.port, "0001");
    universal.Edit1->setText("secret");
    universal.BitBtn1->click();
    TUIConvertPassword convert;
    Fill(convert.etIP, convert.etPort, convert.etNodeCode, c.host, c.port, "0001");
    convert.BitBtn1->click();
    // The context still takes the node code before the press gives up.
    EXPECT_EQ(convert.DataModule()->ctx.LoginNodeCode(), "0001");
  }
  EXPECT_TRUE(messages.Records().empty());
  EXPECT_EQ(Universal()["0001"], "OLD");
  EXPECT_EQ(Users()["0001/u1"], "abc");
}

// Enter in the last edit (or on the button) runs the program's one step, as its button does.
TEST_F(AdminTest, EnterPressesTheButtonInBothPrograms) {
  AddUser("0001", "u1", "abc");
  const QString port = QString::number(server.Port());
  const auto typeParameters = [&](QLineEdit* ip, QLineEdit* portEdit, QLineEdit* node) {
    for (auto [edit, text] : {std::pair{ip, QStringLiteral("127.0.0.1")}, std::pair{portEdit, port},
                              std::pair{node, QStringLiteral("0001")}}) {
      edit->setFocus();
      QTest::keyClicks(edit, text);
    }
  };
  TUIUniversal_Password universal;
  universal.show();
  typeParameters(universal.etIP, universal.etPort, universal.etNodeCode);
  universal.Edit1->setFocus();
  QTest::keyClicks(universal.Edit1, QStringLiteral("secret"));
  QTest::keyClick(universal.Edit1, Qt::Key_Return);
  EXPECT_EQ(Universal()["0001"], "1869D44FECDE8DA190EEF030D50F3BA2");

  TUIConvertPassword convert;
  convert.show();
  typeParameters(convert.etIP, convert.etPort, convert.etNodeCode);
  convert.BitBtn1->setFocus();
  QTest::keyClick(convert.BitBtn1, Qt::Key_Enter);
  EXPECT_NE(Users()["0001/u1"], "abc");
  EXPECT_EQ(messages.Records().size(), 2u);
}

TEST_F(AdminTest, ConnectionFailuresReachTheErrorDisplay) {
  const std::string dead = std::to_string(DeadPort());
  struct TCase {
    std::string port;
    std::string shown;
  };
  const TCase cases[] = {
      {dead, "error:无法连接服务器!"},
      {"abc", "error:'abc' 不是有效的整数"},
      {"66x", "error:'66x' 不是有效的整数"},
      {"99999999999", "error:'99999999999' 不是有效的整数"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.port);
    TUIUniversal_Password universal;
    Fill(universal.etIP, universal.etPort, universal.etNodeCode, "127.0.0.1", c.port, "0001");
    universal.Edit1->setText("secret");
    universal.BitBtn1->click();
    TUIConvertPassword convert;
    Fill(convert.etIP, convert.etPort, convert.etNodeCode, "127.0.0.1", c.port, "0001");
    convert.BitBtn1->click();
    ASSERT_EQ(messages.Records().size(), 2u);
    for (const auto& r : messages.Records()) {
      EXPECT_EQ(std::string(MessageKindName(r.Kind)) + ":" + r.Text, c.shown);
      EXPECT_EQ(r.Title, kZEKDefaultErrorTitle);
    }
    messages.Clear();
  }
  EXPECT_TRUE(Universal().empty());
}

// Each data module holds what its press needs, so it runs with no window at all and titles
// its messages with its own caption.
TEST_F(AdminTest, DataModulesPressWithoutTheirWindows) {
  AddUser("0001", "u1", "abc");
  const auto point = [this](TZEKAdminDataModule& dm) {
    dm.SetServerHost("127.0.0.1");
    dm.SetPortText(std::to_string(server.Port()));
    dm.SetNodeCode("0001");
  };
  TCDUniversal_Password universal;
  point(universal);
  universal.SetPassword("   ");
  universal.actExecute->Execute();
  EXPECT_EQ(Texts("通用密码"), std::vector<std::string>{"prompt:请输入通用密码!"});
  messages.Clear();
  universal.SetPassword(" secret ");
  universal.actExecute->Execute();
  EXPECT_EQ(Texts("通用密码"), std::vector<std::string>{"prompt:更新成功"});
  EXPECT_EQ(Universal()["0001"], "1869D44FECDE8DA190EEF030D50F3BA2");

  messages.Clear();
  TCDConvertPassword convert;
  point(convert);
  convert.actExecute->Execute();
  EXPECT_EQ(Texts("密码转换"), std::vector<std::string>{"prompt:更新成功"});
  EXPECT_EQ(Users()["0001/u1"], "3A9F56A18C6C014BD4F1D0723318D4A3");
}

// The programs prove they run on the server's machine as its account by the token the
// server left for them; without it they are like any other peer and change nothing.
TEST_F(AdminTest, WithoutTheServersTokenBothProgramsAreRefused) {
  server.Exec("INSERT INTO ZEK_USER (NODECODE, USERCODE, ZEKPASSWORD) VALUES ('0001', 'u1', 'abc')");
  ASSERT_EQ(std::remove(ZEKLocalAdminTokenPath(server.Port()).c_str()), 0);
  const std::string port = std::to_string(server.Port());
  TUIUniversal_Password universal;
  Fill(universal.etIP, universal.etPort, universal.etNodeCode, "127.0.0.1", port, "0001");
  universal.Edit1->setText("secret");
  universal.BitBtn1->click();
  TUIConvertPassword convert;
  Fill(convert.etIP, convert.etPort, convert.etNodeCode, "127.0.0.1", port, "0001");
  convert.BitBtn1->click();
  ASSERT_EQ(messages.Records().size(), 2u);
  for (const auto& r : messages.Records())
    EXPECT_EQ(std::string(MessageKindName(r.Kind)) + ":" + r.Text, std::string("error:") + kNoSessionMessage);
  EXPECT_TRUE(Universal().empty());
  EXPECT_EQ(Users()["0001/u1"], "abc");
}

// ---------------------------------------------------------------- ZEKConvertPassword

TEST_F(ConvertPasswordTest, WindowHoldsItsFieldsAndTheActionOfItsDataModule) {
  EXPECT_EQ(form.Caption(), "密码转换");
  EXPECT_EQ(form.GroupBox1->title().toStdString(), "参数设置");
  EXPECT_EQ(form.Label1->text().toStdString(), "IP：");
  EXPECT_EQ(form.Label2->text().toStdString(), "PORT：");
  EXPECT_EQ(form.Label3->text().toStdString(), "NODECODE：");
  EXPECT_EQ(form.etIP->nextInFocusChain(), form.etPort);
  EXPECT_EQ(form.etPort->nextInFocusChain(), form.etNodeCode);
  TCDConvertPassword* dm = form.DataModule();
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(dm->parent(), &form);
  EXPECT_EQ(dm->actExecute->Caption(), "执行");
  EXPECT_EQ(form.BitBtn1->text().toStdString(), "执行");
  EXPECT_EQ(UIConvertPassword, &form);
  EXPECT_EQ(CDConvertPassword, dm);
  // Key marks travel with the change set: node, user and old password find the row, and
  // only the password is written.
  EXPECT_EQ(dm->cdsUser.FieldByName("NodeCode").ProviderFlags(), ZEKProviderFlag::InKey);
  EXPECT_EQ(dm->cdsUser.FieldByName("UserCode").ProviderFlags(), ZEKProviderFlag::InKey);
  EXPECT_EQ(dm->cdsUser.FieldByName("ZEKPassword").ProviderFlags(),
            ZEKProviderFlag::InKey | ZEKProviderFlag::InUpdate);
  EXPECT_EQ(dm->cdsUser.FieldByName("ZEKPassword").Size(), 32);

  Fill(form.etIP, form.etPort, form.etNodeCode, " localhost ", " 6666", "0001 ");
  EXPECT_EQ(dm->ServerHost(), "localhost");
  EXPECT_EQ(dm->PortText(), "6666");
  EXPECT_EQ(dm->NodeCode(), "0001");
}

TEST_F(ConvertPasswordTest, ConvertsEveryPasswordThatIsNotYetADigest) {
  const std::string digestLike(32, 'Z');                              // 32 characters: left alone
  const std::string chinese32 = "一二三四五六七八九十一二三四五六";  // 16 characters, 32 bytes in code page 936
  const std::string long40 = std::string(40, '1');
  AddUser("0001", "u1", "abc");
  AddUser("0001", "u2", nullptr);
  AddUser("0001", "u3", "");
  AddUser("0001", "u4", " a b ");
  AddUser("0001", "u5", digestLike.c_str());
  AddUser("0001", "张三", "口令");
  AddUser("0001", "u7", long40.c_str());
  AddUser("0001", "u8", chinese32.c_str());
  AddUser("0001", "u9", std::string(31, 'Z').c_str());
  AddUser("0002", "u1", "abc");
  AddUser("00010", "u1", "abc");

  Press("0001");
  EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:更新成功"});
  auto users = Users();
  EXPECT_EQ(users["0001/u1"], "3A9F56A18C6C014BD4F1D0723318D4A3");
  // No password and an empty one are both converted, from the empty text.
  EXPECT_EQ(users["0001/u2"], "88E00507069A13959001DA66922AF742");
  EXPECT_EQ(users["0001/u3"], Md5("NODECODE=0001; USERCODE=u3; PASSWORD=;"));
  // Blanks of the old password stay in the digest text.
  EXPECT_EQ(users["0001/u4"], "8B69020FB4FB82EE4EA6C2DD0758BA27");
  EXPECT_EQ(users["0001/u5"], digestLike);
  // 张三 = D5C5 C8FD, 口令 = BFDA C1EE in code page 936.
  EXPECT_EQ(users["0001/张三"], Md5("NODECODE=0001; USERCODE=\xD5\xC5\xC8\xFD; PASSWORD=\xBF\xDA\xC1\xEE;"));
  EXPECT_EQ(users["0001/张三"], "0C67FDC24E6F1E0C9D88A5C0FB73D5E5");
  EXPECT_EQ(users["0001/u7"], Md5("NODECODE=0001; USERCODE=u7; PASSWORD=" + long40 + ";"));
  EXPECT_EQ(users["0001/u8"], chinese32);
  EXPECT_EQ(users["0001/u9"], Md5("NODECODE=0001; USERCODE=u9; PASSWORD=" + std::string(31, 'Z') + ";"));
  EXPECT_EQ(users["0002/u1"], "abc");
  EXPECT_EQ(users["00010/u1"], "abc");
  EXPECT_EQ(form.DataModule()->cdsUser.ChangeCount(), 0);

  // A second press finds only digests: it sends nothing (a server that now refuses every
  // change to the table does not matter) and still reports success.
  server.Exec("CREATE TRIGGER REFUSE BEFORE UPDATE ON ZEK_USER BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  messages.Clear();
  Press("0001");
  EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:更新成功"});
  EXPECT_EQ(Users(), users);
}

TEST_F(ConvertPasswordTest, NodeCodeIsDigestedInCapitalsAndMatchedAsTyped) {
  AddUser("node1", "u1", "x");
  AddUser("NODE1", "u1", "x");
  Press("node1");
  EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:更新成功"});
  EXPECT_EQ(Users()["node1/u1"], "4DC83DA87281AADE17FD921AB7994B1C");
  EXPECT_EQ(Users()["NODE1/u1"], "x");
}

TEST_F(ConvertPasswordTest, NodeWithoutUsersShowsNothing) {
  AddUser("0001", "u1", "abc");
  Press("0009");
  Press("");
  EXPECT_TRUE(messages.Records().empty());
  EXPECT_EQ(Users()["0001/u1"], "abc");
}

// A quote in the node code stays inside the literal and reaches no row of another node.
TEST_F(ConvertPasswordTest, NodeCodeWithQuoteReachesNoOtherNode) {
  AddUser("0001", "u1", "abc");
  AddUser("0002", "u1", "abc");
  for (const char* node : {"0001' OR '1'='1", "' OR NodeCode <> '", "0001'--", "x''"}) {
    Press(node);
    EXPECT_TRUE(messages.Records().empty()) << node;
  }
  EXPECT_EQ(Users()["0001/u1"], "abc");
  EXPECT_EQ(Users()["0002/u1"], "abc");

  // Such a node's own users are converted as any others.
  AddUser("o'k", "u1", "abc");
  Press("o'k");
  EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:更新成功"});
  EXPECT_EQ(Users()["o'k/u1"], Md5("NODECODE=O'K; USERCODE=u1; PASSWORD=abc;"));
  EXPECT_EQ(Users()["0001/u1"], "abc");
}

// The server applies a change set whole or not at all: one refused row leaves every
// password as it was, the change log stays, and a later press converts them all.
TEST_F(ConvertPasswordTest, RefusedChangeSetChangesNothing) {
  AddUser("0001", "u1", "abc");
  AddUser("0001", "u2", "def");
  server.Exec(
      "CREATE TRIGGER REFUSE BEFORE UPDATE ON ZEK_USER WHEN OLD.USERCODE = 'u2' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  Press("0001");
  EXPECT_EQ(Shown(), std::vector<std::string>{"warning:更新失败！"});
  EXPECT_EQ(Users()["0001/u1"], "abc");
  EXPECT_EQ(Users()["0001/u2"], "def");
  EXPECT_EQ(form.DataModule()->cdsUser.ChangeCount(), 2);

  server.Exec("DROP TRIGGER REFUSE");
  messages.Clear();
  Press("0001");
  EXPECT_EQ(Shown(), std::vector<std::string>{"prompt:更新成功"});
  EXPECT_EQ(Users()["0001/u1"], "3A9F56A18C6C014BD4F1D0723318D4A3");
  EXPECT_EQ(Users()["0001/u2"], Md5("NODECODE=0001; USERCODE=u2; PASSWORD=def;"));
}

}  // namespace
