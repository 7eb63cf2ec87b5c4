/*
 * Fills an empty database with a complete demo box office: node, groups, users, code tables, two
 * venues and four products with seats, prices, sale classes, rights and ticket faces. The content
 * lives in constant plan tables, and the Fill functions turn their entries into INSERT statements
 * through one TDemoWriter, which caches the prepared statements. ZEKFillDemoData drives it inside
 * a single write transaction and does nothing once a user exists. Codes tie the rows together: the
 * same node, product, section, group and price level codes recur in several tables, so a change to
 * one has to be followed through the others. Event and sale times are counted from today, so a
 * fresh demo has coming shows that are already on sale.
 */
#include "zek/server/ZEKDemoData.h"

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "zek/server/ZEKLogin.h"

namespace zek {

namespace {

// Formats a time in the local time zone as "YYYY-MM-DD HH:MM:SS". The fixed-width fields, largest
// unit first, make text order equal to time order. The result takes 19 characters plus the
// terminator, well within the buffer.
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
  // The day may leave the month's range here, because mktime normalises it: 28 January plus 7
  // gives day 35, which becomes 4 February, and 1 March minus 1 gives day 0, the last day of
  // February.
  tm.tm_mday += days;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = 0;
  // Minus one lets mktime work out whether daylight saving applies on the target day. Keeping
  // today's flag could shift the hour when the clocks change in between.
  tm.tm_isdst = -1;
  return TimeText(std::mktime(&tm));
}

// Pads to at least two digits: 3 gives "03" and 10 gives "10". Numbers from 100 up keep their
// three digits, so codes made with it have equal length only below that.
std::string Two(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// Fixed two decimals, so 1140 is stored from the text "1140.00".
std::string Money(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

using TCell = std::optional<std::string>;  // nullopt: NULL

// Inserts rows through one prepared statement per statement text. Values travel as text;
// the columns' affinity stores numbers as numbers.
class TDemoWriter {
public:
  // Keeps a reference, so the database must outlive the writer and its cached statements.
  explicit TDemoWriter(TZEKDatabase& db) : db_(db) {}

  // Binds the values to the placeholders from left to right and runs the insert. The list must
  // have as many entries as the text has question marks, in the same order. An empty string is
  // bound as an empty string; only nullopt becomes NULL.
  void Row(std::string_view sql, std::initializer_list<TCell> values) {
    auto it = statements_.find(sql);
    // First use of this text: prepare it and move it into the cache. Later calls with equal text
    // find it there, even from another place in the code, since string_view keys compare by
    // content.
    if (it == statements_.end()) it = statements_.emplace(sql, TZEKStatement(db_, sql)).first;
    TZEKStatement& s = it->second;
    // A statement that has been stepped has to be reset before it can take new values.
    s.Reset();
    // Parameter numbers start at 1, not 0.
    int i = 1;
    for (const TCell& v : values) {
      if (v) s.BindText(i++, *v);
      else s.BindNull(i++);
    }
    s.Step();
  }

  // Hands out the cached statement, already reset, for callers that bind integers themselves
  // instead of sending text. The caller binds the parameters and steps it. Asking again for the
  // same text resets the same object, so finish one row before starting the next.
  TZEKStatement& Statement(std::string_view sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) it = statements_.emplace(sql, TZEKStatement(db_, sql)).first;
    it->second.Reset();
    return it->second;
  }

private:
  TZEKDatabase& db_;
  // The keys are views and own no text: pass string literals or other text that outlives the
  // writer, never a temporary string. Map nodes don't move on insertion, so a reference to one
  // statement stays valid while others are added.
  std::map<std::string_view, TZEKStatement> statements_;
};

// ---------------------------------------------------------------- venues and seats

struct TSectionPlan {
  // The pointers refer to string literals; nothing here is owned. Rows and seats are counted from
  // 1 when the section is filled.
  const char* name;
  const char* ename;
  const char* description;
  const char* edescription;
  int floorNo;
  const char* floorName;
  const char* floorEName;
  int rows;
  int seatsPerRow;
  const char* rowWord;  // "排" or "号包厢"
  bool grouped;         // in the product's upstairs section group
};

// Order matters: TheatreLevel and TheatreKind switch on the position in this table, and the ticket
// face for the boxes takes the third entry. The sizes give 12*20 + 8*18 + 4*6 = 408 seats per
// theatre product.
const TSectionPlan kTheatreSections[] = {
    {"池座", "Stalls", "一层池座", "Stalls, ground floor", 1, "一层", "Ground Floor", 12, 20, "排", false},
    {"楼座", "Balcony", "二层楼座", "Balcony, first floor", 2, "二层", "First Floor", 8, 18, "排", true},
    {"包厢", "Boxes", "二层包厢", "Boxes, first floor", 2, "二层", "First Floor", 4, 6, "号包厢", true},
};

// The arena's floor: one section of 20,000 seats.
const TSectionPlan kArenaSections[] = {
    {"内场", "Arena", "体育馆内场", "Arena floor", 1, "内场", "Arena Floor", 100, 200, "排", false},
};

// The section is the index in kTheatreSections, not the section number stored in the database.
// Stalls rows 1-4 are A, 5-8 B and 9-12 C; the balcony starts at C and drops to D from row 5; the
// boxes are A throughout. The letters must occur in kLevels, or the seats would have no price row.
char TheatreLevel(int section, int row) {
  switch (section) {
    case 0: return row <= 4 ? 'A' : row <= 8 ? 'B' : 'C';
    case 1: return row <= 4 ? 'C' : 'D';
    default: return 'A';
  }
}

// A few seats of each section are held back: the venue's own ("Z", "C"), reserve kinds
// granted per group ("E", "K"), and a sound desk that is never offered ("X").
char TheatreKind(int section, int row, int seat) {
  // The section is again the table index. Row 1 of the boxes is held back whole by the "C" rule
  // below, while in the stalls and balcony a rule covers three or four seats. A seat that matches
  // no rule is "N".
  if (section == 0 && row == 1 && seat >= 9 && seat <= 12) return 'Z';
  if (section == 0 && row == 6 && seat <= 4) return 'E';
  if (section == 0 && row == 10 && seat >= 9 && seat <= 12) return 'X';
  if (section == 1 && row == 8 && seat <= 3) return 'K';
  if (section == 2 && row == 1) return 'C';
  return 'N';
}

// Same signature as TheatreLevel so that both fit TVenue; the section is ignored because the arena
// has just one. Rows 1-10 are A, 11-30 B, 31-60 C and 61-100 D.
char ArenaLevel(int, int row) { return row <= 10 ? 'A' : row <= 30 ? 'B' : row <= 60 ? 'C' : 'D'; }

// Holds back the middle 20 of the 200 seats in rows 1 to 3, a different kind per row, and a block
// of 3 rows by 12 seats, 36 in all, as "X".
char ArenaKind(int, int row, int seat) {
  if (row == 1 && seat >= 91 && seat <= 110) return 'C';
  if (row == 2 && seat >= 91 && seat <= 110) return 'E';
  if (row == 3 && seat >= 91 && seat <= 110) return 'K';
  if (row >= 50 && row <= 52 && seat >= 95 && seat <= 106) return 'X';
  return 'N';
}

// Joins a section table with the rules for its seats, so FillSections can fill either venue with
// the same loops. The count must equal the table's length, and both functions receive the
// zero-based index into that table. The table is referenced, not copied.
struct TVenue {
  const TSectionPlan* sections;
  int count;
  char (*level)(int section, int row);
  char (*kind)(int section, int row, int seat);
};

// Section codes and seat codes are unique within the node: a seat's code is its section's
// number times a million plus row times a thousand plus its number.
int FillSections(TDemoWriter& w, const std::string& node, const std::string& product, const TVenue& venue,
                 int firstSection, const std::string& groupCode) {
  int total = 0;
  for (int si = 0; si < venue.count; ++si) {
    const TSectionPlan& p = venue.sections[si];
    // The stored section number runs on across products, whereas si restarts at 0 for the venue's
    // tables and rules. Don't swap the two: the second theatre product has sections 4 to 6 but
    // still needs rules 0 to 2.
    const int sectionNo = firstSection + si;
    const std::string code = Two(sectionNo);
    // Two extra columns make room for the aisles, so a row of 20 seats gets 22 cells. A section
    // outside the upstairs group stores an empty group code, not NULL.
    w.Row("INSERT INTO ZEK_SECTION_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, CNAME, DESCRIPTION, BACKPIC, EXTRASTRING, "
          "CELLROWS, CELLCOLUMNS, STYLE, TTC_SECTIONGROUPCODE, ENAME, EDESCRIPTION) VALUES (?,?,?,?,?,'','',?,?,'0',?,?,?)",
          {node, product, code, p.name, p.description, std::to_string(p.rows), std::to_string(p.seatsPerRow + 2),
           p.grouped ? groupCode : std::string(), p.ename, p.edescription});
    // One floor row per section, with the same floor number that the rows and seats below carry.
    w.Row("INSERT INTO ZEK_FLOOR_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, FLOORNO, NAME, EXTRASTRING, ENAME) "
          "VALUES (?,?,?,?,?,'',?)",
          {node, product, code, std::to_string(p.floorNo), p.floorName, p.floorEName});
    for (int r = 1; r <= p.rows; ++r) {
      // This statement is stepped before the seat loop starts and is fetched anew for the next
      // row. Row and seat inserts have different texts, so they don't disturb each other's
      // bindings.
      TZEKStatement& row = w.Statement(
          "INSERT INTO ZEK_ROW_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, FLOORNO, ROWNO, NAME, ROWKIND) "
          "VALUES (?,?,?,?,?,?,'N')");
      row.BindText(1, node);
      row.BindText(2, product);
      row.BindText(3, code);
      row.BindInt(4, p.floorNo);
      row.BindInt(5, r);
      row.BindText(6, std::to_string(r) + p.rowWord);
      row.Step();
      // Worked out once per row, because the price level depends on the section and row but not on
      // the seat number.
      const std::string level(1, venue.level(si, r));
      for (int s = 1; s <= p.seatsPerRow; ++s) {
        // X and Y are cells of the seat map: seats side by side, rows one under another, and
        // two aisles (an empty cell each) split the row into a middle block and two sides.
        const int aisles = (s > p.seatsPerRow / 4 ? 1 : 0) + (s > p.seatsPerRow - p.seatsPerRow / 4 ? 1 : 0);
        // For 20 seats a quarter is 5: seats 1-5 have no aisle before them, 6-15 one and 16-20
        // two. That puts them in cells 0-4, 6-15 and 17-21, leaving 5 and 16 empty. Integer
        // division handles small rows too: with 6 seats a quarter is 1, so seats 1 and 6 stand
        // alone at the sides.
        TZEKStatement& seat = w.Statement(
            "INSERT INTO ZEK_SEAT_SHOW (NODECODE, PRODUCTCODE, SECTIONCODE, SEATCODE, FLOORNO, ROWNO, SEATNO, "
            "ISADDITION, ORDERCODE, STATUS, KIND, PRICELEVEL, X, Y, DESCRIPTION) "
            "VALUES (?,?,?,?,?,?,?,'N','','F',?,?,?,?,?)");
        seat.BindText(1, node);
        seat.BindText(2, product);
        seat.BindText(3, code);
        // Section 1, row 3, seat 15 gives 1003015. The parts stay apart only while row and seat
        // numbers are below 1000; beyond that, codes would run into each other. The cast makes the
        // multiplication 64-bit.
        seat.BindInt(4, static_cast<std::int64_t>(sectionNo) * 1000000 + r * 1000 + s);
        seat.BindInt(5, p.floorNo);
        seat.BindInt(6, r);
        seat.BindInt(7, s);
        seat.BindText(8, std::string(1, venue.kind(si, r, s)));
        seat.BindText(9, level);
        seat.BindInt(10, (s - 1) + aisles);
        seat.BindInt(11, r - 1);
        // The readable seat name joins floor, section, row and seat, for example "一层池座3排15号".
        seat.BindText(12, std::string(p.floorName) + p.name + std::to_string(r) + p.rowWord + std::to_string(s) + "号");
        seat.Step();
        ++total;
      }
    }
  }
  // Counts the seats written, including those held back and the ones of kind "X". The caller
  // stores it as the product's seat amount.
  return total;
}

// ---------------------------------------------------------------- sale classes

enum class TMethod { Discount, Package, Gift };

// One row describes a sale class for all price levels. How value is read depends on method, so
// change the two together. A null memberType means there is no grant to a member type.
struct TSaleClassPlan {
  const char* code;
  const char* name;
  const char* sortCode;  // "01" sale, "05" pick-up, "08" gift
  TMethod method;
  int ticketNum;
  int value;  // discount percent, package percent of the face prices, or free tickets
  const char* isSuite;
  bool everybody;  // granted to all users, not only to the managers' levels
  const char* memberType;  // granted to a member type as well (a member class)
};

// The sort codes used here are the ones FillCodeTables puts into ZEK_SALESORT, and the member type
// "01" is also a member class and a privilege object. The gift class "06" is the one not granted
// to everybody.
const TSaleClassPlan kSaleClasses[] = {
    {"01", "普通票", "01", TMethod::Discount, 1, 100, "N", true, nullptr},
    {"02", "学生票", "01", TMethod::Discount, 1, 80, "N", true, nullptr},
    {"03", "四人套票", "01", TMethod::Package, 4, 75, "Y", true, nullptr},
    {"04", "买二赠一", "01", TMethod::Gift, 2, 1, "N", true, nullptr},
    {"05", "团体提票", "05", TMethod::Discount, 10, 90, "N", true, nullptr},
    {"06", "赠票", "08", TMethod::Discount, 1, 0, "N", false, nullptr},
    {"07", "金卡会员九折", "01", TMethod::Discount, 1, 90, "N", true, "01"},
};

const char kOwner[] = "00001";  // owner code of the node's groups

// Writes the sale classes of one product, their terms per price level and the grants to sell them.
// levels is a zero-terminated string and prices runs parallel to it, so prices needs at least as
// many entries as there are letters.
void FillSaleClasses(TDemoWriter& w, const std::string& node, const std::string& product, const char* levels,
                     const double* prices, const std::string& applyTime, const std::string& endTime) {
  for (const auto& c : kSaleClasses) {
    w.Row("INSERT INTO ZEK_SALECLASS (NODECODE, PRODUCTCODE, SALECLASSCODE, SORTCODE, CNAME, TICKETNUM, LABEL, "
          "APPLYTIME, ENDTIME, ISSUITE, ISPRINTED, ISPRINTORIGINALLY, ISVIEW) VALUES (?,?,?,?,?,?,?,?,?,?,'Y','N','N')",
          {node, product, c.code, c.sortCode, c.name, std::to_string(c.ticketNum), c.name, applyTime, endTime,
           c.isSuite});
    for (int i = 0; levels[i]; ++i) {
      const std::string level(1, levels[i]);
      // The three cells start as NULL and the switch sets exactly one, so the filled column shows
      // which method applies at this level.
      TCell total, gift, discount;
      switch (c.method) {
        case TMethod::Discount: discount = std::to_string(c.value); break;
        // The package total covers the whole set of tickets: four at 380 and 75 percent give 380 *
        // 4 * 75 / 100 = 1140.00. Dividing by 100.0 keeps the fraction.
        case TMethod::Package: total = Money(prices[i] * c.ticketNum * c.value / 100.0); break;
        case TMethod::Gift: gift = std::to_string(c.value); break;
      }
      w.Row("INSERT INTO ZEK_SALECLASS_LEVEL (NODECODE, PRODUCTCODE, SALECLASSCODE, PRICELEVEL, TOTALPRICES, GIFTNUM, "
            "DISCOUNT) VALUES (?,?,?,?,?,?,?)",
            {node, product, c.code, level, total, gift, discount});
      // Grants are written per class and price level. Class "01" gets three rows at level A (C, G
      // and everybody), class "07" a fourth for its member type, and class "06" just the two for
      // the managers' levels.
      const char* grant =
          "INSERT INTO ZEK_SALECLASS_PRIVILEGE (NODECODE, PRODUCTCODE, OBJECTCODE, GROUPCODE, SALECLASSCODE, "
          "SALECLASSLEVEL, CHANGEDISCOUNT, CHANGEPRINT, OBJECTTYPE) VALUES (?,?,?,?,?,?,?,?,?)";
      // The managers' levels may change discount and printing; everybody else sells as set.
      for (const char* userLevel : {"C", "G"})
        w.Row(grant, {node, product, userLevel, kOwner, c.code, level, "Y", "Y", "L"});
      if (c.everybody) w.Row(grant, {node, product, "(SYSTEM)", kOwner, c.code, level, "N", "N", "D"});
      if (c.memberType) w.Row(grant, {node, product, c.memberType, kOwner, c.code, level, "N", "N", "M"});
    }
  }
  // Describes the grantees named in the grants above, once per product. Object code and type
  // together match a grant to its description, so a new kind of grantee needs a row here as well.
  const char* object =
      "INSERT INTO ZEK_PRIVILEGE_OBJECT (NODECODE, GROUPCODE, OBJECTCODE, OBJECTTYPE, PRODUCTCODE, CNAME, ENAME, "
      "ISVALID, DESCRIPTION, PRIVILEGETYPE) VALUES (?,?,?,?,?,?,?,'Y',?,'S')";
  w.Row(object, {node, kOwner, "(SYSTEM)", "D", product, "所有用户", "Everybody", "所有用户的销售政策"});
  w.Row(object, {node, kOwner, "C", "L", product, "系统管理员", "Admin", "管理员级别"});
  w.Row(object, {node, kOwner, "G", "L", product, "经理", "Manager", "经理级别"});
  w.Row(object, {node, kOwner, "01", "M", product, "金卡会员", "Gold", "金卡会员"});
}

// ---------------------------------------------------------------- ticket faces

struct TElementPlan {
  // One printed element of a ticket. In the TEDBText, barcode and QR entries the caption holds a
  // field name; in TEText entries it holds the words to print. An empty TEText caption is a slot
  // that FillFace fills with the title.
  const char* type;
  const char* caption;
  int fontHeight;
  const char* bold;
  int left, top, width, height;
  const char* extra;
};

const TElementPlan kRegularFace[] = {
    {"TEText", "", 16, "Y", 10, 10, 480, 36, ""},  // caption: the product's name
    {"TEDBText", "HAPPENTIME", 10, "N", 10, 52, 300, 24, "yyyy-mm-dd hh:nn"},
    {"TEDBText", "FULLSEATNAME", 12, "Y", 10, 80, 420, 26, ""},
    {"TEText", "票价(元)：", 10, "N", 10, 112, 90, 24, ""},
    {"TEDBText", "PARVALUE", 10, "N", 100, 112, 120, 24, ""},
    {"TEDBText", "GIFTMARK", 10, "N", 230, 112, 80, 24, ""},
    {"TEBarcod", "BARCODE", 9, "N", 10, 150, 300, 60, ""},
    {"TEQRCod", "QRCODE", 9, "N", 540, 20, 110, 110, ""},
    {"TEDBText", "TICKETSERIAL", 9, "N", 540, 140, 110, 20, ""},
    {"TEDBText", "ORDERCODE", 9, "N", 540, 165, 110, 20, ""},
};

const TElementPlan kSubstituteFace[] = {
    {"TEText", "代用票", 16, "Y", 10, 10, 200, 36, ""},
    {"TEDBText", "FULLSEATNAME", 12, "N", 10, 60, 420, 26, ""},
    {"TEDBText", "PARVALUE", 10, "N", 10, 92, 120, 24, ""},
    {"TEBarcod", "BARCODE", 9, "N", 10, 130, 300, 60, ""},
};

// Shared by two styles, one for the boxes and one for the upstairs group. They differ in the title
// put into the empty TEText entry.
const TElementPlan kSectionFace[] = {
    {"TSImage", "", 9, "N", 460, 10, 200, 150, "||"},  // the section's picture is fitted in
    {"TEText", "", 14, "Y", 10, 10, 440, 32, ""},
    {"TEDBText", "FULLSEATNAME", 12, "Y", 10, 50, 420, 26, ""},
    {"TEDBText", "SECTIONDES", 10, "N", 10, 80, 420, 24, ""},
    {"TEDBText", "PARVALUE", 10, "N", 10, 108, 120, 24, ""},
    {"TEBarcod", "BARCODE", 9, "N", 10, 140, 300, 50, ""},
    {"TEQRCod", "QRCODE", 9, "N", 320, 120, 90, 90, ""},
};

// The array is taken by reference so that its length is deduced and elements can be added to a
// table without adjusting a count. The style code must be unused for this product.
template <std::size_t N>
void FillFace(TDemoWriter& w, const std::string& node, const std::string& product, const char* style,
              const TElementPlan (&elements)[N], const std::string& title) {
  // The style code serves as the print order too, so faces are ordered by style.
  w.Row("INSERT INTO ZEK_TICKETFACE (NODECODE, PRODUCTCODE, TICKETSTYLE, TICKETWIDTH, TICKETHEIGHT, SUBQUANTITY, "
        "SUBWIDTH, SUBATLEFT, PRINTNAME, PRINTORDER, BACKPIC) VALUES (?,?,?,700,230,1,180,'N','ZEK PDF',?,'')",
        {node, product, style, style});
  // Numbers follow the table order from 1, so moving an entry renumbers the elements after it.
  int no = 1;
  for (const auto& e : elements) {
    // The condition groups as (caption not empty or type not TEText). The title therefore replaces
    // only an empty text caption, while the picture element keeps its empty one.
    const std::string caption = *e.caption || std::string_view(e.type) != "TEText" ? e.caption : title;
    w.Row("INSERT INTO ZEK_TICKETFACE_ELEMENT (NODECODE, PRODUCTCODE, TICKETSTYLE, ELEMENTNO, ELEMENTTYPE, CAPTION, "
          "FONTNAME, FONTHEIGHT, FONTBOLD, FONTUNDERLINE, FONTITALIC, BORDER, ELM_LEFT, ELM_TOP, ELM_WIDTH, ELM_HEIGHT, "
          "EXTRASTRING) VALUES (?,?,?,?,?,?,'宋体',?,?,'N','N',0,?,?,?,?,?)",
          {node, product, style, std::to_string(no++), e.type, caption, std::to_string(e.fontHeight), e.bold,
           std::to_string(e.left), std::to_string(e.top), std::to_string(e.width), std::to_string(e.height), e.extra});
  }
}

// Ties a face to part of the house. As called below, type "2" goes with a section code and type
// "1" with a section group code, so type and code must be chosen together.
void FaceSection(TDemoWriter& w, const std::string& node, const std::string& product, const char* style,
                 const char* type, const std::string& code) {
  w.Row("INSERT INTO ZEK_TICKETFACE_SECTION (NODECODE, PRODUCTCODE, TICKETSTYLE, SECTIONTYPE, SECTIONCODE) "
        "VALUES (?,?,?,?,?)",
        {node, product, style, type, code});
}

// ---------------------------------------------------------------- products

struct TProductPlan {
  // The code has eight digits, and the fill relies on that when it cuts off the last two or three.
  // The show date is given as days from today plus a local time, and prices line up with the
  // letters in kLevels.
  const char* code;
  const char* name;
  const char* ename;
  const char* classCode;
  const char* placeCode;
  int days, hour, minute;
  double prices[4];
  const char* footage;
  bool arena;
  int maxTickets;
};

// The arena flag picks the venue's seat plan separately from placeCode, so the two must agree.
// Section numbers are handed out in this order: the theatre products take 1-3, 4-6 and 7-9, and
// the arena takes 10.
const TProductPlan kProducts[] = {
    {"00000001", "话剧《雷雨》", "Thunderstorm", "0001", "00001", 7, 19, 30, {380, 280, 180, 80}, "150分钟", false, 20},
    {"00000002", "新年音乐会", "New Year Concert", "0002", "00001", 14, 19, 30, {580, 380, 280, 120}, "120分钟", false,
     20},
    {"00000003", "儿童剧《小王子》", "The Little Prince", "0003", "00001", 21, 14, 0, {180, 120, 80, 50}, "90分钟",
     false, 20},
    {"00000004", "星光体育馆演唱会", "Starlight Arena Concert", "0002", "00002", 30, 19, 0, {1280, 880, 580, 380},
     "180分钟", true, 50},
};

// Letter i belongs to prices[i] of a product. Another level would need a longer prices array and a
// higher limit in the price loop, as well as the letter here.
const char kLevels[] = "ABCD";

// Grants actions and reserve kinds to the two user groups for one product. The action codes are
// those FillCodeTables describes, so a new code belongs in both places.
void FillProductRights(TDemoWriter& w, const std::string& node, const std::string& product) {
  const char* right =
      "INSERT INTO ZEK_PRODUCT_PRIVILEGE (NODECODE, PRODUCTCODE, OBJECTTYPE, OBJECTCODE, ACTIONCODE, ISVALID) "
      "VALUES (?,?,?,?,?,'Y')";
  // The city box office may do everything, the theatre's own box office sell, book, draw
  // and cancel bookings.
  for (const char* action : {"1", "2", "3", "4", "8", "C", "G", "H", "J", "K"})
    w.Row(right, {node, product, "G", "00001", action});
  for (const char* action : {"1", "2", "3", "4"}) w.Row(right, {node, product, "G", "00002", action});

  const char* reserve = "INSERT INTO ZEK_RESERVE_PRIVILEGE (NODECODE, PRODUCTCODE, OBJECTCODE, RESERVECODE, CREATEUSER, "
                        "CREATETIME) VALUES (?,?,?,?,'admin',?)";
  const std::string now = TimeText(std::time(nullptr));
  // Gives each box office one reserve kind: "E" seats go to group 00001 and "K" seats to 00002.
  // TheatreKind and ArenaKind both mark seats of these kinds, so the grants have something to work
  // on for every product.
  w.Row(reserve, {node, product, "00001", "E", now});
  w.Row(reserve, {node, product, "00002", "K", now});
}

// The product window's property lists, its ticket centre, and who audits and publishes.
void FillProductCodeTables(TDemoWriter& w, const std::string& node) {
  // These lists belong to the node, not to a product, so this runs once, outside the product loop.
  const char* entrepreneur[][3] = {{"01", "自营", "Own"}, {"02", "合作", "Partner"}, {"03", "租场", "Hire"}};
  for (const auto& e : entrepreneur)
    w.Row("INSERT INTO ZEK_ENTREPRENEURPROPERTY (NODECODE, CODE, CNAME, ENAME) VALUES (?,?,?,?)", {node, e[0], e[1], e[2]});
  const char* saleClass[][3] = {{"01", "公开销售", "Public"}, {"02", "团体包场", "Group"}, {"03", "会员专场", "Members"}};
  for (const auto& c : saleClass)
    w.Row("INSERT INTO ZEK_PRODUCTSALECLASS (NODECODE, CODE, CNAME, ENAME) VALUES (?,?,?,?)", {node, c[0], c[1], c[2]});
  const char* property[][3] = {{"01", "商业演出", "Commercial"}, {"02", "公益演出", "Charity"}};
  for (const auto& p : property)
    w.Row("INSERT INTO ZEK_PRODUCTPROPERTY (NODECODE, PRODUCTPROPERTYCODE, CNAME, ENAME) VALUES (?,?,?,?)",
          {node, p[0], p[1], p[2]});
  w.Row("INSERT INTO ZEK_OBJECT_PROPERTY (NODECODE, OBJECTTYPE, OBJECTCODE, OBJECTPROPERTY, DESCRIPTION) "
        "VALUES (?,'G','00001','2','票务中心')",
        {node});
  // A user may hold several roles, one row for each; admin has both "A" and "I".
  const char* operators[][2] = {{"admin", "A"}, {"admin", "I"}, {"manager", "A"}};
  for (const auto& o : operators)
    w.Row("INSERT INTO ZEK_PRODUCT_OPERATOR (NODECODE, USERCODE, ROLE) VALUES (?,?,?)", {node, o[0], o[1]});
}

void FillCodeTables(TDemoWriter& w, const std::string& node) {
  // The action and pay mode tables have no node column, so their codes hold for the whole
  // database. The reserve kinds and sale sorts further down are stored per node.
  const char* actions[][3] = {{"1", "售票", "Sell"},          {"2", "预订", "Book"},
                              {"3", "预订取票", "Draw"},      {"4", "取消预订", "Cancel booking"},
                              {"8", "赠票", "Give"},          {"C", "修改折扣", "Change discount"},
                              {"G", "自由折扣", "Free discount"}, {"H", "修改票价", "Change price"},
                              {"J", "打印原价", "Print face price"}, {"K", "有价赠票", "Give at a price"}};
  for (const auto& a : actions)
    w.Row("INSERT INTO ZEK_ACTION (ACTIONCODE, CNAME, ENAME) VALUES (?,?,?)", {a[0], a[1], a[2]});

  const char* kinds[][3] = {{"E", "嘉宾预留", "Guests"}, {"F", "媒体预留", "Press"}, {"K", "主办预留", "Promoter"},
                            {"H", "合作预留", "Partners"}, {"T", "团体预留", "Groups"}};
  for (const auto& k : kinds)
    w.Row("INSERT INTO ZEK_RESERVE_KIND (NODECODE, RESERVECODE, CNAME, ENAME) VALUES (?,?,?,?)", {node, k[0], k[1], k[2]});

  const char* payModes[][4] = {{"X", "现金", "Cash", "01"},        {"C", "信用卡", "Credit card", "02"},
                               {"D", "借记卡", "Debit card", "03"}, {"Z", "支票", "Cheque", "04"},
                               {"M", "会员卡", "Member card", "05"}, {"W", "网上支付", "Online", "06"}};
  for (const auto& p : payModes)
    w.Row("INSERT INTO ZEK_PAYMODE (PAYMODECODE, CNAME, ENAME, DISPLAY) VALUES (?,?,?,?)", {p[0], p[1], p[2], p[3]});
  // Lists which pay modes a module offers, as module, pay mode and print-note mark. The pay mode
  // letters must come from the table above; the same mode can appear under several modules.
  const char* shown[][3] = {{"01", "X", "N"}, {"01", "C", "N"}, {"01", "D", "N"}, {"01", "Z", "N"}, {"01", "M", "Y"},
                            {"02", "X", "N"}, {"02", "C", "N"}, {"02", "D", "N"}, {"03", "W", "Y"}, {"03", "X", "N"}};
  for (const auto& s : shown)
    w.Row("INSERT INTO ZEK_PAYMODE_DISPLAY (ACTIONMODULE, PAYMODECODE, ISPRINTNOTE) VALUES (?,?,?)", {s[0], s[1], s[2]});

  // The discount comes last in these rows but is bound before the names, hence the index order 0,
  // 3, 1, 2 below.
  const char* sorts[][4] = {{"01", "普通票", "Regular", "100"}, {"05", "提票", "Pick-up", "100"},
                            {"08", "赠票", "Gift", "0"}};
  for (const auto& s : sorts)
    w.Row("INSERT INTO ZEK_SALESORT (NODECODE, OWNERCODE, SORTCODE, DISCOUNT, DOMAINCODE, CNAME, ENAME) "
          "VALUES (?,?,?,?,'1',?,?)",
          {node, kOwner, s[0], s[3], s[1], s[2]});
}

// One row is enough to answer, so the query stops at the first; Step returning true means a row
// was found.
bool HasUsers(TZEKDatabase& db) {
  TZEKStatement s(db, "SELECT 1 FROM ZEK_USER LIMIT 1");
  return s.Step();
}

}  // namespace

// Gives other code the same date arithmetic as the fill, so it can work out the text stored for a
// show time, provided the day hasn't changed since.
std::string ZEKDemoDayAt(int days, int hour, int minute) { return DayAt(days, hour, minute); }

// Returns the logins and seat count when it fills the database. If users are already there, it
// adds nothing and created isn't set. The password is given to all the demo users.
TZEKDemoResult ZEKFillDemoData(TZEKDatabase& db, const std::string& password) {
  return ZEKWrite(db, [&](TZEKWriteTransaction& tx) {
    TZEKDemoResult result;
    // The test runs inside the write transaction that does the filling, so the check and the
    // inserts belong together. Any user counts, whatever the node, which keeps a second call from
    // inserting the same codes again. The transaction is still committed on this path.
    if (HasUsers(db)) {
      tx.Commit();
      return result;
    }
    TDemoWriter w(db);
    const std::string node = kZEKDemoNodeCode;
    w.Row("INSERT INTO ZEK_NODE (NODECODE, CNAME, ENAME, DOMAINCODE) VALUES (?,?,?,?)",
          {node, "演示票务中心", "Demo Box Office", "1"});
    const char* group = "INSERT INTO ZEK_USERGROUP (NODECODE, OWNERCODE, GROUPCODE, CNAME, ENAME) VALUES (?,?,?,?,?)";
    w.Row(group, {node, kOwner, "00001", "城市票务中心", "City Box Office"});
    w.Row(group, {node, kOwner, "00002", "星光大剧院售票处", "Starlight Theatre Box Office"});

    // Levels C and G match the managers' grants in FillSaleClasses, while N users get the sale
    // classes granted to everybody. The group codes decide which product rights and ticket limits
    // apply.
    const TZEKDemoLogin users[] = {
        {node, "admin", "C", "00001", "系统管理员"},
        {node, "manager", "G", "00001", "票务经理"},
        {node, "clerk", "N", "00001", "售票员王芳"},
        {node, "venue", "G", "00002", "剧院经理"},
        {node, "seller", "N", "00002", "剧院售票员李强"},
    };
    int id = 1;
    // Taken once, so the rows stamped with it carry exactly the same creation time.
    const std::string created = TimeText(std::time(nullptr));
    for (const auto& u : users) {
      // The password is stored as a digest made from node code, user code and password, so
      // changing either code afterwards would call for a new digest.
      w.Row("INSERT INTO ZEK_USER (NODECODE, USERCODE, USERNAME, ZEKPASSWORD, GROUPCODE, USERLEVEL, OWNERCODE, "
            "OWNERGROUP, USERID, ISVALID, CREATETIME) VALUES (?,?,?,?,?,?,'00001','00001',?,'Y',?)",
            {u.nodeCode, u.userCode, u.userName, ZEKUserPasswordDigest(u.nodeCode, u.userCode, password), u.groupCode,
             u.userLevel, std::to_string(id++), created});
      result.logins.push_back(u);
    }
    w.Row("INSERT INTO ZEK_TERMINAL (NODECODE, OWNERCODE, TERMINALCODE, GROUPCODE, CNAME, ISVALID, IDENTIFY, "
          "LOCATION, CREATEUSER, CREATETIME) VALUES (?,'00001','T0001','00001','一号售票窗口','Y','DEMO-01',"
          "'大厅东侧','admin',?)",
          {node, created});

    // The member system's web service (a local address: nothing answers there in the demo)
    // and the certificate types members identify themselves with.
    const char* address = "INSERT INTO ZEK_SOAPSERVER_ADDRESS (NODECODE, ADDRESSTYPE, WSDL_ADDR, SOAP_ADDR) VALUES (?,?,?,?)";
    w.Row(address, {node, "G", "http://127.0.0.1:8001/services/TicketManage?wsdl",
                    "http://127.0.0.1:8001/services/TicketManage"});
    w.Row(address, {node, "L", "http://localhost:8001/services/TicketManage?wsdl",
                    "http://localhost:8001/services/TicketManage"});
    const char* identTypes[][3] = {{"1", "身份证", "01"}, {"2", "护照", "02"}, {"3", "军官证", "03"},
                                   {"4", "港澳通行证", "04"}, {"9", "其他", "99"}};
    for (const auto& t : identTypes)
      w.Row("INSERT INTO ZEK_MEMBER_IDENTTYPE (NODECODE, IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE) VALUES (?,?,?,?)",
            {node, t[0], t[1], t[2]});

    w.Row("INSERT INTO ZEK_PLACE_CITY (NODECODE, CITYCODE, CNAME, ENAME) VALUES (?,?,?,?)", {node, "010", "北京", "Beijing"});
    // Both places are assigned to group 00002, the theatre's box office, and the products below
    // use the same code as their place group.
    const char* place = "INSERT INTO ZEK_PLACE (NODECODE, OWNERCODE, PLACECODE, CNAME, ENAME, CITYCODE, ORDERNO, GROUPCODE) "
                        "VALUES (?,'00001',?,?,?,'010',?,'00002')";
    w.Row(place, {node, "00001", "星光大剧院", "Starlight Theatre", "1"});
    w.Row(place, {node, "00002", "星光体育馆", "Starlight Arena", "2"});
    const char* productClass = "INSERT INTO ZEK_PRODUCTCLASS (NODECODE, PRODUCTCLASSCODE, CNAME, ENAME) VALUES (?,?,?,?)";
    w.Row(productClass, {node, "0001", "话剧", "Drama"});
    w.Row(productClass, {node, "0002", "音乐会", "Concert"});
    w.Row(productClass, {node, "0003", "儿童剧", "Children's theatre"});

    FillCodeTables(w, node);
    FillProductCodeTables(w, node);
    // The theatre's box office sells as an agent of the products it is named for.
    w.Row("INSERT INTO ZEK_OBJECT_PROPERTY (NODECODE, OBJECTTYPE, OBJECTCODE, OBJECTPROPERTY, DESCRIPTION) "
          "VALUES (?,'G','00002','1','代理售票点')",
          {node});

    const TVenue theatre{kTheatreSections, static_cast<int>(std::size(kTheatreSections)), TheatreLevel, TheatreKind};
    const TVenue arena{kArenaSections, static_cast<int>(std::size(kArenaSections)), ArenaLevel, ArenaKind};
    // Runs on across products because section codes, and the seat codes built from them, must be
    // unique within the node. Restarting it for each product would repeat them.
    int nextSection = 1;
    for (const auto& p : kProducts) {
      const std::string product = p.code;
      // The last two digits of the product code name its upstairs group: 00000002 gives "SG02".
      const std::string groupCode = "SG" + product.substr(6);
      const int firstSection = nextSection;
      const TVenue& venue = p.arena ? arena : theatre;
      nextSection += venue.count;
      // Seats are written before the product row because that row stores their number.
      const int seats = FillSections(w, node, product, venue, firstSection, groupCode);
      result.seats += seats;
      // Serves as the show time, the end of sale and the end of the sale classes, so selling stops
      // when the show starts.
      const std::string happen = DayAt(p.days, p.hour, p.minute);
      // Sale began yesterday at 09:00, so the product is on sale at once. The place code is bound
      // twice, as map code and as place code, and the order number is the last three digits of the
      // product code.
      w.Row("INSERT INTO ZEK_PRODUCT (NODECODE, PRODUCTCODE, DOMAINCODE, CNAME, ENAME, MAPCODE, PRODUCTCLASSCODE, "
            "PLACECODE, PLACEGROUP, PRODUCTOWNERGROUP, HAPPENTIME, SALEBEGINTIME, SALEENDTIME, SEATAMOUNT, "
            "CREATEUSER, CREATEGROUP, CHECKUSER, ISSUEUSER, STATUS, ISREGIE, HASPRINTED, ORDERNO, ENTREPRENEUR, "
            "FOOTAGE, USERREGTYPE, PRODUCTINTRO, POINTEDENTREPRENEUR, SALETEL) VALUES (?,?,'1',?,?,?,?,?,'00002','00001',"
            "?,?,?,?,'admin','00001','manager','manager','5','N','N',?,?,?,'N',?,'00002','订票热线 010-12345678')",
            {node, product, p.name, p.ename, p.placeCode, p.classCode, p.placeCode, happen, DayAt(-1, 9, 0), happen,
             std::to_string(seats), product.substr(5), p.arena ? "星光体育馆" : "星光大剧院", p.footage,
             std::string(p.name) + (p.arena ? "，星光体育馆演出。" : "，星光大剧院演出。")});
      for (int i = 0; i < 4; ++i)
        w.Row("INSERT INTO ZEK_PRODUCTPRICE (NODECODE, PRODUCTCODE, PRICELEVEL, PRICE, VIPMARK, PRICEMARK) "
              "VALUES (?,?,?,?,?,'')",
              {node, product, std::string(1, kLevels[i]), Money(p.prices[i]), i == 0 ? "VIP" : ""});

      FillSaleClasses(w, node, product, kLevels, p.prices, DayAt(-30, 0, 0), happen);
      FillProductRights(w, node, product);
      w.Row("INSERT INTO ZEK_MAXSALETICKETNUM (NODECODE, PRODUCTCODE, GROUPCODE, MAXTICKETNUM, CREATEUSER, CREATETIME) "
            "VALUES (?,?,'(SYSTEM)',?,'admin',?)",
            {node, product, std::to_string(p.maxTickets), created});
      // The theatre's box office gets half the general limit, by integer division: 20 gives 10 and
      // 50 gives 25.
      w.Row("INSERT INTO ZEK_MAXSALETICKETNUM (NODECODE, PRODUCTCODE, GROUPCODE, MAXTICKETNUM, CREATEUSER, CREATETIME) "
            "VALUES (?,?,'00002',?,'admin',?)",
            {node, product, std::to_string(p.maxTickets / 2), created});

      // Faces: regular and substitute tickets; in the theatre also one for the boxes and
      // one for the upstairs group (balcony and boxes).
      FillFace(w, node, product, "1", kRegularFace, p.name);
      FillFace(w, node, product, "2", kSubstituteFace, p.name);
      if (!p.arena) {
        // The group row carries the code already stored with the balcony and boxes. The arena has
        // no grouped sections, so it needs neither this row nor the two extra faces.
        w.Row("INSERT INTO ZEK_SECTIONGROUP (NODECODE, PRODUCTCODE, SECTIONGROUPCODE, SECTIONGROUPNAME) VALUES (?,?,?,?)",
              {node, product, groupCode, "二层"});
        FillFace(w, node, product, "3", kSectionFace, std::string(p.name) + " 包厢");
        // The boxes are the third section of the theatre plan, hence plus 2: a product starting at
        // section 4 has its boxes in "06". Reordering kTheatreSections would point this face at
        // another section.
        FaceSection(w, node, product, "3", "2", Two(firstSection + 2));
        FillFace(w, node, product, "4", kSectionFace, std::string(p.name) + " 二层");
        FaceSection(w, node, product, "4", "1", groupCode);
      }
    }

    // Sale-point money: what each box office may take for the city box office's products.
    const char* money = "INSERT INTO ZEK_GROUP_MAXSALEMONEY (NODECODE, GROUPCODE, CREATEGROUP, MAXSALEMONEY, "
                        "ACTUALSALEMONEY, CREATEUSER, CREATETIME) VALUES (?,?,'00001',?,0,'admin',?)";
    // The amount already taken starts at 0 for both groups. The city limit is a named constant
    // from outside this function, while the theatre's is fixed here.
    w.Row(money, {node, "00001", std::to_string(kZEKDemoCityMaxSaleMoney), created});
    w.Row(money, {node, "00002", "200000", created});

    // The member classes the gold-member sale class is granted to.
    const char* memberClass =
        "INSERT INTO ZEK_MEMBER_CLASS (NODECODE, OWNERCODE, MEMBER_CLASS_ID, MEMBER_CLASS_NAME) VALUES (?,?,?,?)";
    // Class "01" is the code the gold-member sale class is granted to; "02" has no grant of its
    // own.
    w.Row(memberClass, {node, kOwner, "01", "金卡会员"});
    w.Row(memberClass, {node, kOwner, "02", "银卡会员"});

    const char* sysInfo = "INSERT INTO ZEK_SYSINFO_SHOW (CUSTOMMODULE, ISVALID, DESCRIPTION) VALUES (?,?,?)";
    // The member system and its upload are off, which fits the service addresses above that
    // nothing answers.
    w.Row(sysInfo, {"MEMBERSYSENABLE", "N", "使用会员系统"});
    w.Row(sysInfo, {"POSTMEMBERPURCHAINFO", "N", "上传会员消费信息"});
    w.Row(sysInfo, {"POSTTICKETPRICE_SORT", "0", "票价取整方式"});
    tx.Commit();
    // Set only after the commit has returned, so created stands for data that is really stored.
    result.created = true;
    return result;
  });
}

}  // namespace zek
