/*
 * Fetches the sold tickets of the chosen products, sums them into one row per node, product and
 * sale day, and runs the report over those rows. The chosen kinds and sale classes are two code
 * lists that the window edits; their text as read at construction decides whether the option file
 * is written. Control runs from actGetReportExecute through its checks to FillReportData,
 * SaveOptionsSet and ShowReport. cdsSaleReport holds the single tickets and gives the group sums,
 * cdsReport the finished rows. Queries send the context text that ContextChanged stores, so a
 * context has to arrive first.
 */
#include "zek/dailyreport/uCDPerformDailyReport.h"

#include <algorithm>
#include <cmath>

#include "zek/domain/seatmap/ZEKSeatMapConfig.h"
#include "zek/files/optionsset.h"
#include "zek/files/programfolder.h"
#include "zek/services/ZEKCADBPipe.h"
#include "zek/services/ZEKSqlText.h"
#include "zek/ui/hourglass.h"
#include "zek/ui/message_dialogs.h"

namespace zek {

TCDPerformDailyReport* CDPerformDailyReport = nullptr;

namespace {

constexpr const char* kPrompt = "提示信息";

// Keeps the date part alone, so 2024-05-01 23:59:59 gives "2024-05-01". Year first and padded with
// zeros, such texts sort in day order.
std::string DayText(double days) {
  int y, mo, d, h, mi, s, ms;
  ZEKDecodeDateTime(days, y, mo, d, h, mi, s, ms);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, mo, d);
  return buffer;
}

// Compares the first ten characters, so any time on 1899-12-30 counts as not set. The query needs
// both ends set before it adds a time condition.
bool IsZeroDate(const std::string& text) { return text.compare(0, 10, std::string(kZeroDateText, 10)) == 0; }

}  // namespace

TCDPerformDailyReport::TCDPerformDailyReport(QObject* owner)
    : TZEKDataModule(owner, "CDPerformDailyReport", "演出项目日报表"),
      cdsKind("cdsKind"),
      cdsSaleClassBrief("cdsSaleClassBrief"),
      cdsSaleReport("cdsSaleReport"),
      cdsReport("cdsReport") {
  cdsKind.AddField(TZEKFieldDef("KIND", TZEKFieldType::String, 20));
  cdsKind.AddField(TZEKFieldDef("NAME", TZEKFieldType::String, 20));

  cdsSaleReport.AddField(TZEKFieldDef("NODECODE", TZEKFieldType::String, 10));
  cdsSaleReport.AddField(TZEKFieldDef("PRODUCTCODE", TZEKFieldType::String, 8).Hidden());
  cdsSaleReport.AddField(TZEKFieldDef("PRODUCTNAME", TZEKFieldType::String, 64).Label("演出名称"));
  cdsSaleReport.AddField(TZEKFieldDef("PLACENAME", TZEKFieldType::String, 64).Label("演出地址"));
  cdsSaleReport.AddField(TZEKFieldDef("HAPPENTIME", TZEKFieldType::DateTime));
  // Text, because it takes the sale day and not the time: tickets sold at 09:00 and at 17:00 must
  // fall into one group.
  cdsSaleReport.AddField(TZEKFieldDef("ACCOUNTTIME", TZEKFieldType::String, 20));
  cdsSaleReport.AddField(TZEKFieldDef("ORDERCODE", TZEKFieldType::String, 20));
  cdsSaleReport.AddField(TZEKFieldDef("PRICELEVEL", TZEKFieldType::String, 20));
  cdsSaleReport.AddField(TZEKFieldDef("TICKETNUM", TZEKFieldType::SmallInt));
  cdsSaleReport.AddField(TZEKFieldDef("MONEY", TZEKFieldType::Float));
  // The level 3 stands for the first three index fields, node, product and sale day. The
  // aggregates below and GetGroupState(3) in FillReportData use the same level, so the index's
  // leading fields and these numbers must change together.
  cdsSaleReport.AddIndex("MyIndex", "NodeCode;ProductCode;AccountTime;OrderCode;PriceLevel", {}, {}, 3);
  cdsSaleReport.AddAggregate("TotalTicketNum", "sum(TicketNum)", 3, "MyIndex");
  cdsSaleReport.AddAggregate("TotalMoney", "sum(Money)", 3, "MyIndex");
  cdsSaleReport.SetIndexName("MyIndex");

  cdsReport.AddField(TZEKFieldDef("NODECODE", TZEKFieldType::String, 10).Hidden());
  cdsReport.AddField(TZEKFieldDef("PRODUCTCODE", TZEKFieldType::String, 8).Hidden());
  cdsReport.AddField(TZEKFieldDef("PRODUCTNAME", TZEKFieldType::String, 64).Label("演出名称"));
  cdsReport.AddField(TZEKFieldDef("PLACENAME", TZEKFieldType::String, 64).Label("演出地点"));
  // Text here but a date and time in cdsSaleReport; FillReportData copies its text form, and a
  // sort by HappenTime compares that text.
  cdsReport.AddField(TZEKFieldDef("HAPPENTIME", TZEKFieldType::String, 20).Label("演出时间"));
  cdsReport.AddField(TZEKFieldDef("SALEDATETIME", TZEKFieldType::String, 20).Label("销售日期"));
  cdsReport.AddField(TZEKFieldDef("TICKETNUM", TZEKFieldType::Integer).Label("销售张数"));
  cdsReport.AddField(TZEKFieldDef("MONEY", TZEKFieldType::Float).Label("销售金额"));

  RpAlias1.Add("CDSREPORT", &cdsReport);

  actGetReport = ActionList1->Add("actGetReport", "生成报表");
  actGetReport->OnExecute = [this](TZEKAction& sender) { actGetReportExecute(sender); };

  // The sale classes are not loaded here, because their query needs the context text that
  // ContextChanged brings.
  BuildKinds();
  GetOptionsSet();
}

TCDPerformDailyReport::~TCDPerformDailyReport() = default;

// Row 0 is the ordinary kind N, followed by the seat map's kinds in their configured order, which
// makes kKindCount + 1 rows.
void TCDPerformDailyReport::BuildKinds() {
  cdsKind.CreateDataSet();
  cdsKind.AppendRecord({TZEKValue::Text("N"), TZEKValue::Text("普通票")});
  const TZEKSeatMapConfig& config = SeatMapConfig();
  for (int i = 0; i < TZEKSeatMapConfig::kKindCount; ++i)
    cdsKind.AppendRecord({TZEKValue::Text(config.GetKindCode(i)), TZEKValue::Text(config.GetKindName(i))});
  cdsKind.First();
}

// A later context replaces the text sent with queries, but sale classes already loaded are kept
// and not fetched again.
void TCDPerformDailyReport::ContextChanged() {
  FContextText = ctx.AsString();
  if (cdsSaleClassBrief.Active()) return;
  TCADBPipe pipe;
  cdsSaleClassBrief.SetData(pipe.GetData(FContextText, "SELECT * FROM ZEK_QLWBN_SORTEDSALECLASS"));
}

// ---------------------------------------------------------------- chosen lists

std::vector<std::string>& TCDPerformDailyReport::List(TStatisticType type) {
  // Must map the types as Selected does, or a tick would change one list while the query and the
  // tree read the other.
  return type == TStatisticType::ReserveType ? FKinds : FSaleClasses;
}

const std::vector<std::string>& TCDPerformDailyReport::Selected(TStatisticType type) const {
  return type == TStatisticType::ReserveType ? FKinds : FSaleClasses;
}

bool TCDPerformDailyReport::ContailInSelected(TStatisticType type, const std::string& code) const {
  const auto& list = Selected(type);
  return std::find(list.begin(), list.end(), code) != list.end();
}

// Gives 0 while the set is closed, as the sale classes are before a context arrives; GetCode and
// GetName then return empty text without reading it.
int TCDPerformDailyReport::ItemCount(TStatisticType type) const {
  const TZEKClientDataSet& set = type == TStatisticType::ReserveType ? cdsKind : cdsSaleClassBrief;
  return set.Active() ? set.RecordCount() : 0;
}

std::string TCDPerformDailyReport::GetCode(TStatisticType type, int index) {
  TZEKClientDataSet& set = type == TStatisticType::ReserveType ? cdsKind : cdsSaleClassBrief;
  if (index < 0 || index >= ItemCount(type)) return {};
  return set.RowValue(index, set.FieldIndex(type == TStatisticType::ReserveType ? "KIND" : "SaleClassCode")).AsString();
}

std::string TCDPerformDailyReport::GetName(TStatisticType type, int index) {
  TZEKClientDataSet& set = type == TStatisticType::ReserveType ? cdsKind : cdsSaleClassBrief;
  if (index < 0 || index >= ItemCount(type)) return {};
  return set.RowValue(index, set.FieldIndex(type == TStatisticType::ReserveType ? "NAME" : "CName")).AsString();
}

// Adds at the end without looking for the code first, so the order of ticking becomes the order in
// the query and in the option file.
void TCDPerformDailyReport::AddItem(TStatisticType type, const std::string& code) { List(type).push_back(code); }

// Removes the first match; a code that is not in the list changes nothing.
void TCDPerformDailyReport::DeleteItem(TStatisticType type, const std::string& code) {
  auto& list = List(type);
  const auto found = std::find(list.begin(), list.end(), code);
  if (found != list.end()) list.erase(found);
}

// Compares an entry with the last one taken, not with the whole list: N, N, Z becomes N, Z, while
// N, Z, N stays as it is.
std::vector<std::string> TCDPerformDailyReport::QueryList(const std::vector<std::string>& entries) {
  std::vector<std::string> taken;
  std::string last;
  for (const std::string& e : entries)
    if (e != last) {
      taken.push_back(e);
      last = e;
    }
  return taken;
}

std::string TCDPerformDailyReport::GetKindStr() const { return QuotedList(QueryList(FKinds)); }
std::string TCDPerformDailyReport::GetSaleClassStr() const { return QuotedList(QueryList(FSaleClasses)); }

std::string TCDPerformDailyReport::GenerateMultiProductCodeStr() const {
  return QuotedList(QueryList(ChosenProducts));
}

// ---------------------------------------------------------------- query and sums

std::string TCDPerformDailyReport::PerformDailyReportQuery(const std::vector<std::string>& products,
                                                           const std::string& start, const std::string& end) const {
  // Reduced before the tests below, so that they judge what would go into the IN lists. An empty
  // list adds no condition and thus leaves that property unfiltered.
  const std::vector<std::string> kinds = QueryList(FKinds);
  const std::vector<std::string> classes = QueryList(FSaleClasses);
  // Gives one row per ticket with a count of 1, so a sum of TicketNum counts tickets. The left
  // joins keep a ticket whose order, product, place or seat row is absent, as long as no condition
  // tests a column of that row.
  std::string sql =
      "SELECT t.NODECODE AS nodecode, t.PRODUCTCODE AS productcode, p.HAPPENTIME AS happentime, "
      "p.CNAME AS productname, l.CNAME AS placename, o.ORDERHANDLERTIME AS accounttime, t.ORDERCODE AS ordercode, "
      "1 AS ticketnum, t.PRICE AS money "
      "FROM zek_ticket_show t "
      "LEFT JOIN zek_order_show o ON o.ORDERCODE = t.ORDERCODE AND o.NODECODE = t.NODECODE "
      "LEFT JOIN zek_product p ON p.NODECODE = o.NODECODE AND p.PRODUCTCODE = o.PRODUCTCODE "
      "LEFT JOIN zek_place l ON l.NODECODE = o.NODECODE AND l.PLACECODE = p.PLACECODE "
      "LEFT JOIN zek_seat_show s ON s.SEATCODE = t.SEATCODE AND s.NODECODE = t.NODECODE "
      "WHERE t.PRODUCTCODE IN (" +
      QuotedList(QueryList(products)) + ") AND t.STATUS IN ('P', 'C')";
  // This condition also drops tickets without a seat row, since a null kind matches no list; the
  // class condition does the same for a missing order.
  if (!kinds.empty()) sql += " AND s.KIND IN (" + QuotedList(kinds) + ")";
  if (!classes.empty()) sql += " AND o.SALECLASSCODE IN (" + QuotedList(classes) + ")";
  // Times are stored as text "YYYY-MM-DD hh:nn:ss", so text order is time order.
  if (!IsZeroDate(start) && !IsZeroDate(end))
    sql += " AND o.ORDERHANDLERTIME >= " + QuotedStr(start) + " AND o.ORDERHANDLERTIME <= " + QuotedStr(end);
  return sql;
}

std::string TCDPerformDailyReport::GetPerformDailyReportData(const std::vector<std::string>& products,
                                                             const std::string& start, const std::string& end) const {
  TCADBPipe pipe;
  return pipe.GetData(FContextText, PerformDailyReportQuery(products, start, end));
}

// Works in two passes: tickets go into cdsSaleReport, whose index groups them, then one row per
// group goes into cdsReport. Three tickets of one play and day at 180, 80 and 80 become one row
// with 3 and 340.
void TCDPerformDailyReport::FillReportData(const std::vector<std::string>& products, const std::string& start,
                                           const std::string& end) {
  TZEKClientDataSet fetched("cdsTemp");
  fetched.SetData(GetPerformDailyReportData(products, start, end));

  // The set stays open between runs; it is created once and emptied at the start of a run, so that
  // earlier tickets are not counted again.
  if (!cdsSaleReport.Active()) cdsSaleReport.CreateDataSet();
  cdsSaleReport.EmptyDataSet();
  for (fetched.First(); !fetched.Eof(); fetched.Next()) {
    cdsSaleReport.Append();
    // AccountTime is left out of this copy because it must be cut to the day first.
    for (const char* f : {"NodeCode", "ProductCode", "ProductName", "PlaceName", "HappenTime", "TicketNum", "Money"})
      cdsSaleReport.FieldByName(f).SetAsString(fetched.FieldByName(f).AsString());
    const TZEKValue sold = fetched.FieldByName("AccountTime").Value();
    // Cut before Post, so the index sees the day. A ticket without an order time keeps a null day
    // and is grouped apart from the dated ones.
    if (!sold.IsNull()) cdsSaleReport.FieldByName("AccountTime").SetAsString(DayText(sold.AsDateTime()));
    cdsSaleReport.Post();
  }

  if (!cdsReport.Active()) cdsReport.CreateDataSet();
  // Drops the sort that ShowReport set in an earlier run, so rows are added in group order.
  cdsReport.SetIndexFieldNames("");
  cdsReport.EmptyDataSet();
  for (cdsSaleReport.First(); !cdsSaleReport.Eof(); cdsSaleReport.Next()) {
    // The first ticket of a group makes the row, and the aggregates read there already cover the
    // whole group; the group's other tickets are passed over.
    if ((cdsSaleReport.GetGroupState(3) & ZEKGroupPos::First) == 0) continue;
    cdsReport.Append();
    for (const char* f : {"NodeCode", "ProductCode", "ProductName", "PlaceName", "HappenTime"})
      cdsReport.FieldByName(f).SetAsString(cdsSaleReport.FieldByName(f).AsString());
    cdsReport.FieldByName("SaleDateTime").SetAsString(cdsSaleReport.FieldByName("AccountTime").AsString());
    const TZEKValue tickets = cdsSaleReport.AggregateValue("TotalTicketNum");
    cdsReport.FieldByName("TicketNum").SetAsString(tickets.IsNull() ? "0" : tickets.AsString());
    // Rounds the sum, not the single prices: a sum of 340.125 becomes 34012.5, then 34012, and
    // ends as 340.12.
    const TZEKValue money = cdsSaleReport.AggregateValue("TotalMoney");
    // Two decimals, ties to even, as the platform's RoundTo.
    cdsReport.FieldByName("Money").SetAsFloat(money.IsNull() ? 0.0 : std::nearbyint(money.AsFloat() * 100.0) / 100.0);
    cdsReport.Post();
  }
}

// ---------------------------------------------------------------- report

std::string TCDPerformDailyReport::GetcdsReportIndex(const std::string& sortOption) {
  // The chosen field leads and the others break ties, with the sale day last, so the days of one
  // performance follow in date order. An unknown or empty option sorts by time.
  if (sortOption == "PlaceName") return "PlaceName;HappenTime;ProductName;SaleDateTime";
  if (sortOption == "ProductName") return "ProductName;HappenTime;PlaceName;SaleDateTime";
  return "HappenTime;ProductName;PlaceName;SaleDateTime";
}

void TCDPerformDailyReport::ShowReport() {
  cdsReport.SetIndexFieldNames(GetcdsReportIndex(SortOption));
  // Gives empty text when the condition set is absent, closed or empty, or when the day is null.
  const auto day = [this](const char* field) -> std::string {
    if (Condition == nullptr || !Condition->Active() || Condition->IsEmpty()) return {};
    const TZEKValue v = Condition->FieldByName(field).Value();
    return v.IsNull() ? std::string() : DayText(v.AsDateTime());
  };
  try {
    VReport1.SetAliasList(&RpAlias1);
    VReport1.SetFileName(ProgramPath(kPerformDailyReportFile));
    // Turns a failed load into an exception, so it ends in the same message as an error in setting
    // the parameters or running the report.
    if (!VReport1.Ready()) throw EZEKReportError(VReport1.LoadError());
    VReport1.SetParam("USERPRINTNAME", ctx.LoginUserName());
    VReport1.SetParam("BeginSaleTime", day("FromTime"));
    VReport1.SetParam("EndSaleTime", day("ToTime"));
    VReport1.Execute();
  } catch (const std::exception&) {
    ShowErrorMessage(kReportFailed, kPrompt);
  }
}

// ---------------------------------------------------------------- option file

std::string TCDPerformDailyReport::ListText(const std::vector<std::string>& list) {
  // Ends each entry with a line break, so that a list with one more entry differs in text even
  // when that entry is empty.
  std::string text;
  for (const std::string& e : list) text += e + "\r\n";
  return text;
}

// Runs in the constructor with both lists empty. Without a file or element it returns early, and
// the lists and their remembered texts stay empty, so a first choice counts as a change.
void TCDPerformDailyReport::GetOptionsSet() {
  const std::string path = ProgramPath(TZEKOptionsSet::kFileName);
  try {
    TZEKOptionsSet file(path);
    if (!file.FileExisted()) return;
    pugi::xml_node element = file.FindElement(kPerformDailyReportElement);
    if (!element) return;
    for (pugi::xml_node child : element.children()) {
      if (child.type() != pugi::node_element) continue;
      // A child element with any other name is read as the kinds.
      const bool classes = std::string_view(child.name()) == "SaleClassItem";
      const char* prefix = classes ? "SaleClass_" : "Kind_";
      // The number of attributes decides how many numbered names are looked up. With Kind_1="N"
      // and Kind_3="Z" it asks for Kind_1 and Kind_2, which gives N and an empty entry, and does
      // not reach Kind_3.
      const size_t n = static_cast<size_t>(std::distance(child.attributes_begin(), child.attributes_end()));
      std::vector<std::string>& list = classes ? FSaleClasses : FKinds;
      // A second element of the same sort replaces the entries of the first.
      list.clear();
      for (size_t i = 1; i <= n; ++i)
        list.push_back(child.attribute((prefix + std::to_string(i)).c_str()).value());
    }
  } catch (const EZEKOptionsSetError&) {
    // An unreadable file gives no choice; saving will report it rather than overwrite it.
    FKinds.clear();
    FSaleClasses.clear();
  }
  // These texts are what SaveOptionsSet compares with; they are also set after a failed read, then
  // from empty lists.
  FKindsText = ListText(FKinds);
  FSaleClassesText = ListText(FSaleClasses);
}

bool TCDPerformDailyReport::SaveOptionsSet() {
  // Order counts as a difference: with N, Z read, unticking and ticking N again gives Z, N and a
  // write.
  if (ListText(FKinds) == FKindsText && ListText(FSaleClasses) == FSaleClassesText) return false;
  TZEKOptionsSet file(ProgramPath(TZEKOptionsSet::kFileName));
  pugi::xml_node element = file.ReplaceElement(kPerformDailyReportElement);
  pugi::xml_node classes = element.append_child("SaleClassItem");
  // Numbered from 1 without gaps, because GetOptionsSet looks the names up by count.
  for (size_t i = 0; i < FSaleClasses.size(); ++i)
    classes.append_attribute(("SaleClass_" + std::to_string(i + 1)).c_str()) = FSaleClasses[i].c_str();
  pugi::xml_node kinds = element.append_child("KindItem");
  for (size_t i = 0; i < FKinds.size(); ++i)
    kinds.append_attribute(("Kind_" + std::to_string(i + 1)).c_str()) = FKinds[i].c_str();
  file.Save();
  return true;
}

// ---------------------------------------------------------------- 生成报表

void TCDPerformDailyReport::actGetReportExecute(TZEKAction&) {
  TZEKHourglass hourglass;
  // A kind is required, while the sale classes may stay empty and then do not filter.
  if (FKinds.empty()) {
    ShowPromptMessage(kNoStatisticOption, "操作提示");
    return;
  }
  TZEKValue from, to;
  if (Condition != nullptr && Condition->Active() && !Condition->IsEmpty()) {
    from = Condition->FieldByName("FromTime").Value();
    to = Condition->FieldByName("ToTime").Value();
  }
  // Compares the days as the frame holds them; equal days pass and mean that one day.
  if (!from.IsNull() && !to.IsNull() && to.AsDateTime() < from.AsDateTime()) {
    ShowPromptMessage(kStartAfterEnd, kPrompt);
    return;
  }
  // Widens the days to whole days: 2024-05-01 for both runs from 2024-05-01 00:00:00 to 2024-05-01
  // 23:59:59. A day not set becomes the zero date, which leaves the time condition out of the
  // query.
  const std::string start = from.IsNull() ? kZeroDateText : DayText(from.AsDateTime()) + " 00:00:00";
  const std::string end = to.IsNull() ? kZeroDateText : DayText(to.AsDateTime()) + " 23:59:59";
  if (QueryList(ChosenProducts).empty()) {
    ShowPromptMessage(kNoProductChosen, kPrompt);
    return;
  }
  FillReportData(ChosenProducts, start, end);
  // Comes before the test for rows, so a choice that finds nothing is still kept, and after the
  // fetch, so an exception there leaves the file untouched.
  SaveOptionsSet();
  if (cdsReport.IsEmpty()) {
    ShowPromptMessage(kNoReportRows, kPrompt);
    return;
  }
  // ShowReport can open a modal preview or a message, so the normal cursor has to be back before
  // it.
  hourglass.Restore();
  ShowReport();
}

}  // namespace zek
