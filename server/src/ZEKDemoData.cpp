#include "zek/server/ZEKDemoData.h"

#include <ctime>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "zek/server/ZEKLogin.h"

namespace zek {

namespace {

std::string TimeText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// Midnight-based: `days` from today at hh:mm.
std::string DayAt(int days, int hour, int minute) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_mday += days;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return TimeText(std::mktime(&tm));
}

void Insert(TZEKDatabase& db, std::string_view sql, std::initializer_list<std::string_view> values) {
  TZEKStatement s(db, sql);
  int i = 1;
  for (std::string_view v : values) s.BindText(i++, v);
  s.Step();
}

struct TSectionPlan {
  const char* code;
  const char* name;
  const char* description;
  int floorNo;
  const char* floorName;
  int rows;
  int seatsPerRow;
  const char* rowWord;  // "排" or "号包厢"
};

const TSectionPlan kSections[] = {
    {"01", "池座", "一层池座", 1, "一层", 12, 20, "排"},
    {"02", "楼座", "二层楼座", 2, "二层", 8, 18, "排"},
    {"03", "包厢", "二层包厢", 2, "二层", 4, 6, "号包厢"},
};

char PriceLevelOf(int section, int row) {
  switch (section) {
    case 0: return row <= 4 ? 'A' : row <= 8 ? 'B' : 'C';
    case 1: return row <= 4 ? 'C' : 'D';
    default: return 'A';
  }
}

// A few seats of each section are held back: the venue's own ("Z", "C"), reserve kinds
// granted per group ("E", "K"), and a sound desk that is never offered ("X").
char KindOf(int section, int row, int seat) {
  if (section == 0 && row == 1 && seat >= 9 && seat <= 12) return 'Z';
  if (section == 0 && row == 6 && seat <= 4) return 'E';
  if (section == 0 && row == 10 && seat >= 9 && seat <= 12) return 'X';
  if (section == 1 && row == 8 && seat <= 3) return 'K';
  if (section == 2 && row == 1) return 'C';
  return 'N';
}

int FillSections(TZEKDatabase& db, const std::string& node, const std::string& product) {
  int total = 0;
  for (int si = 0; si < static_cast<int>(std::size(kSections)); ++si) {
    const TSectionPlan& p = kSections[si];
    Insert(db,
           "INSERT INTO ZEK_SECTION_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, CNAME, DESCRIPTION, BACKPIC, "
           "EXTRASTRING, CELLROWS, CELLCOLUMNS, STYLE, TTC_SECTIONGROUPCODE) VALUES (?,?,?,?,?,'','',?,?,'0','')",
           {node, product, p.code, p.name, p.description, std::to_string(p.rows), std::to_string(p.seatsPerRow)});
    Insert(db,
           "INSERT INTO ZEK_FLOOR_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, FLOORNO, NAME, EXTRASTRING) "
           "VALUES (?,?,?,?,?,'')",
           {node, product, p.code, std::to_string(p.floorNo), p.floorName});
    TZEKStatement row(db,
                      "INSERT INTO ZEK_ROW_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, FLOORNO, ROWNO, NAME, ROWKIND) "
                      "VALUES (?,?,?,?,?,?,'N')");
    TZEKStatement seat(db,
                       "INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, "
                       "SEATNO, ISADDITION, ORDERCODE, STATUS, KIND, PRICELEVEL, X, Y, DESCRIPTION) "
                       "VALUES (?,?,?,?,?,?,?,'N','','F',?,?,?,?,?)");
    for (int r = 1; r <= p.rows; ++r) {
      row.Reset();
      row.BindText(1, node);
      row.BindText(2, product);
      row.BindText(3, p.code);
      row.BindInt(4, p.floorNo);
      row.BindInt(5, r);
      row.BindText(6, std::to_string(r) + p.rowWord);
      row.Step();
      for (int s = 1; s <= p.seatsPerRow; ++s) {
        // Two aisles split the row into a middle block and two sides.
        const int aisles = (s > p.seatsPerRow / 4 ? 1 : 0) + (s > p.seatsPerRow - p.seatsPerRow / 4 ? 1 : 0);
        seat.Reset();
        seat.BindText(1, node);
        seat.BindText(2, product);
        seat.BindText(3, p.code);
        seat.BindInt(4, (si + 1) * 10000 + r * 100 + s);
        seat.BindInt(5, p.floorNo);
        seat.BindInt(6, r);
        seat.BindInt(7, s);
        seat.BindText(8, std::string(1, KindOf(si, r, s)));
        seat.BindText(9, std::string(1, PriceLevelOf(si, r)));
        seat.BindInt(10, 20 + (s - 1) * 28 + aisles * 24);
        seat.BindInt(11, 20 + (r - 1) * 30);
        seat.BindText(12, std::string(p.floorName) + p.name + std::to_string(r) + p.rowWord + std::to_string(s) + "号");
        seat.Step();
        ++total;
      }
    }
  }
  return total;
}

bool HasUsers(TZEKDatabase& db) {
  TZEKStatement s(db, "SELECT 1 FROM ZEK_USER LIMIT 1");
  return s.Step();
}

}  // namespace

TZEKDemoResult ZEKFillDemoData(TZEKDatabase& db, const std::string& password) {
  TZEKDemoResult result;
  db.Exec("BEGIN IMMEDIATE");
  try {
    if (HasUsers(db)) {
      db.Exec("COMMIT");
      return result;
    }
    const std::string node = kZEKDemoNodeCode;
    Insert(db, "INSERT INTO ZEK_NODE (NODECODE, CNAME, ENAME, DOMAINCODE) VALUES (?,?,?,?)",
           {node, "演示票务中心", "Demo Box Office", "1"});
    Insert(db, "INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME) VALUES (?,?,?,?,?)",
           {node, "00001", "00001", "城市票务中心", "City Box Office"});
    Insert(db, "INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME) VALUES (?,?,?,?,?)",
           {node, "00001", "00002", "星光大剧院售票处", "Starlight Theatre Box Office"});

    const TZEKDemoLogin users[] = {
        {node, "admin", "C", "00001", "系统管理员"},
        {node, "manager", "G", "00001", "票务经理"},
        {node, "clerk", "N", "00001", "售票员王芳"},
        {node, "venue", "G", "00002", "剧院经理"},
        {node, "seller", "N", "00002", "剧院售票员李强"},
    };
    int id = 1;
    const std::string created = TimeText(std::time(nullptr));
    for (const auto& u : users) {
      Insert(db,
             "INSERT INTO ZEK_USER (NODECODE, USERCODE, USERNAME, ZEKPASSWORD, GROUPCODE, USERLEVEL, OWNERCODE, "
             "OWNERGROUP, USERID, ISVALID, CREATETIME) VALUES (?,?,?,?,?,?,'00001','00001',?,'Y',?)",
             {u.nodeCode, u.userCode, u.userName, ZEKUserPasswordDigest(u.nodeCode, u.userCode, password), u.groupCode,
              u.userLevel, std::to_string(id++), created});
      result.logins.push_back(u);
    }
    Insert(db,
           "INSERT INTO ZEK_TERMINAL (NODECODE, OWNERCODE, TERMINALCODE, GROUPCODE, CNAME, ISVALID, IDENTIFY, "
           "LOCATION, CREATEUSER, CREATETIME) VALUES (?,'00001','T0001','00001','一号售票窗口','Y','DEMO-01',"
           "'大厅东侧','admin',?)",
           {node, created});

    // The member system's web service (a local address: nothing answers there in the demo)
    // and the certificate types members identify themselves with.
    Insert(db, "INSERT INTO ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES (?,?,?,?)",
           {node, "G", "http://127.0.0.1:8001/services/TicketManage?wsdl", "http://127.0.0.1:8001/services/TicketManage"});
    Insert(db, "INSERT INTO ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES (?,?,?,?)",
           {node, "L", "http://localhost:8001/services/TicketManage?wsdl", "http://localhost:8001/services/TicketManage"});
    const char* identTypes[][3] = {{"1", "身份证", "01"}, {"2", "护照", "02"}, {"3", "军官证", "03"},
                                   {"4", "港澳通行证", "04"}, {"9", "其他", "99"}};
    for (const auto& t : identTypes)
      Insert(db,
             "INSERT INTO ZEK_MEMBER_IDENTTYPE (NODECODE, IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE) VALUES (?,?,?,?)",
             {node, t[0], t[1], t[2]});

    Insert(db, "INSERT INTO ZEK_PLACE_CITY (NODECODE, CITYCODE, CNAME, ENAME) VALUES (?,?,?,?)",
           {node, "010", "北京", "Beijing"});
    Insert(db,
           "INSERT INTO ZEK_PLACE (NODECODE, OWNERCODE, PLACECODE, CNAME, ENAME, CITYCODE, ORDERNO, GROUPCODE) "
           "VALUES (?,'00001','00001','星光大剧院','Starlight Theatre','010','1','00002')",
           {node});
    Insert(db, "INSERT INTO ZEK_PRODUCTCLASS (NODECODE, PRODUCTCLASSCODE, CNAME, ENAME) VALUES (?,?,?,?)",
           {node, "0001", "话剧", "Drama"});
    Insert(db, "INSERT INTO ZEK_PRODUCTCLASS (NODECODE, PRODUCTCLASSCODE, CNAME, ENAME) VALUES (?,?,?,?)",
           {node, "0002", "音乐会", "Concert"});
    Insert(db, "INSERT INTO ZEK_PRODUCTCLASS (NODECODE, PRODUCTCLASSCODE, CNAME, ENAME) VALUES (?,?,?,?)",
           {node, "0003", "儿童剧", "Children's theatre"});

    struct TProductPlan {
      const char* code;
      const char* name;
      const char* ename;
      const char* classCode;
      int days, hour, minute;
      const char* prices[4];
      const char* footage;
    };
    const TProductPlan products[] = {
        {"00000001", "话剧《雷雨》", "Thunderstorm", "0001", 7, 19, 30, {"380", "280", "180", "80"}, "150分钟"},
        {"00000002", "新年音乐会", "New Year Concert", "0002", 14, 19, 30, {"580", "380", "280", "120"}, "120分钟"},
        {"00000003", "儿童剧《小王子》", "The Little Prince", "0003", 21, 14, 0, {"180", "120", "80", "50"},
         "90分钟"},
    };
    const char levels[] = {'A', 'B', 'C', 'D'};
    for (const auto& p : products) {
      const int seats = FillSections(db, node, p.code);
      result.seats += seats;
      Insert(db,
             "INSERT INTO ZEK_PRODUCT (NODECODE, PRODUCTCODE, DOMAINCODE, CNAME, ENAME, MAPCODE, PRODUCTCLASSCODE, "
             "PLACECODE, PLACEGROUP, PRODUCTOWNERGROUP, HAPPENTIME, SALEBEGINTIME, SALEENDTIME, SEATAMOUNT, "
             "CREATEUSER, CREATEGROUP, CHECKUSER, ISSUEUSER, STATUS, ISREGIE, HASPRINTED, ORDERNO, ENTREPRENEUR, "
             "FOOTAGE, USERREGTYPE, PRODUCTINTRO) VALUES (?,?,'1',?,?,'00001',?,'00001','00002','00001',?,?,?,?,"
             "'admin','00001','manager','manager','5','N','N',?,'星光大剧院',?,'N',?)",
             {node, p.code, p.name, p.ename, p.classCode, DayAt(p.days, p.hour, p.minute), DayAt(-1, 9, 0),
              DayAt(p.days, p.hour, p.minute), std::to_string(seats), std::string(p.code).substr(5), p.footage,
              std::string(p.name) + "，星光大剧院演出。"});
      for (int i = 0; i < 4; ++i)
        Insert(db,
               "INSERT INTO ZEK_PRODUCTPRICE (NODECODE, PRODUCTCODE, PRICELEVEL, PRICE, VIPMARK, PRICEMARK) "
               "VALUES (?,?,?,?,'','')",
               {node, p.code, std::string(1, levels[i]), p.prices[i]});
    }
    Insert(db, "INSERT INTO ZEK_SYSINFO_SHOW (CUSTOMMODULE, ISVALID, DESCRIPTION) VALUES (?,?,?)",
           {"MEMBERSYSENABLE", "N", "使用会员系统"});
    Insert(db, "INSERT INTO ZEK_SYSINFO_SHOW (CUSTOMMODULE, ISVALID, DESCRIPTION) VALUES (?,?,?)",
           {"POSTMEMBERPURCHAINFO", "N", "上传会员消费信息"});
    Insert(db, "INSERT INTO ZEK_SYSINFO_SHOW (CUSTOMMODULE, ISVALID, DESCRIPTION) VALUES (?,?,?)",
           {"POSTTICKETPRICE_SORT", "0", "票价取整方式"});
    db.Exec("COMMIT");
  } catch (...) {
    db.Exec("ROLLBACK");
    throw;
  }
  result.created = true;
  return result;
}

}  // namespace zek
