/*
 * Carries an order from the seat window into the order window: seats are counted and priced per
 * price level, discounts are applied, sale classes are narrowed to those on offer, and the
 * matching controls are filled. State lives in the client data sets passed in, some of which
 * belong to the seat window, so their filters and open edits are put right before an error leaves.
 * Gathering the levels comes before a free discount, because the discount reads the PRICE and
 * SEATAMOUNT that gathering wrote. Sums run as integers in ten-thousandths and become doubles only
 * when stored in a field.
 */
#include "zek/ticketoffice/ZEKTicketOfficeOrderShared.h"

#include <QCheckBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include <charconv>
#include <stdexcept>

#include "zek/foundation/cp936text.h"
#include "zek/foundation/qxText.h"
#include "zek/foundation/qxTransport.h"
#include "zek/data/ZEKMoney.h"
#include "zek/ticketoffice/uCDTicketOfficeOrderShow.h"
#include "zek/ticketoffice/uTicketOfficeShowDM.h"
#include "zek/ticketoffice/uTicketOfficeShowImpl.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/message_dialogs.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

namespace {

// A literal of a filter expression.
std::string FilterText(const std::string& text) {
  // Quotes inside the text are doubled so that they cannot end the literal early: O'K becomes
  // 'O''K'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Looks at the first character only, so "Yes" and "true" count as true, while an empty text, "1"
// or a leading blank counts as false.
bool TextIsTrue(const std::string& text) {
  return !text.empty() && (text[0] == 'Y' || text[0] == 'y' || text[0] == 'T' || text[0] == 't');
}

void CancelOpenEdit(TZEKClientDataSet& ds) { TZEKDataModule::CancelOpenEdit(ds); }

}  // namespace

// Turns a null data set into a logic_error naming the piece, so that callers can work with a
// reference from there on.
TZEKClientDataSet& ZEKHandedOver(TZEKClientDataSet* dataSet, const char* what) {
  if (dataSet == nullptr) throw std::logic_error(std::string("the seat window's ") + what + " was not handed over");
  return *dataSet;
}

void ZEKAddClientLevels(TZEKClientDataSet& levels) {
  using T = TZEKFieldType;
  if (!levels.Active()) {
    // Fields are defined only while the set is closed; an open one keeps its structure and just
    // receives the rows.
    levels.ClearFields();
    levels.AddField(TZEKFieldDef("ClientLevel", T::String, 1));
    levels.AddField(TZEKFieldDef("LevelName", T::String, 20));
    levels.CreateDataSet();
  }
  for (const auto& [level, name] : {std::pair{"1", "大客户"}, std::pair{"2", "重要"}, std::pair{"3", "普通"}})
    levels.AppendRecord({TZEKValue::Text(level), TZEKValue::Text(name)});
}

// Replaces whatever the order set held with the logic object's order data and returns the code of
// the first row, which stays current for the later edits.
std::string ZEKLoadOrderRow(TZEKClientDataSet& order, const TTicketOfficeShowImpl& impl) {
  order.SetData(impl.OrderData.Data());
  order.First();
  return order.FieldByName("ORDERCODE").AsString();
}

// Counts the seats by filtering the seat window's own rows once per price level, and writes one
// level row for each entry of FPriceLevel, those without seats included. The totals then go into
// the order's current row.
void ZEKGatherOrderLevels(TZEKClientDataSet& order, TZEKClientDataSet& levels, const TZEKSeatWindowData& seatWindow,
                          const std::string& nodeCode, const std::string& orderCode) {
  TZEKClientDataSet& seats = ZEKHandedOver(seatWindow.Seat, "seat rows");
  TZEKClientDataSet& prices = ZEKHandedOver(seatWindow.Price, "price list");
  // The seat rows are shared with the seat window, so its filter is remembered here and put back
  // on both ways out.
  const std::string filter = seats.Filter();
  const bool filtered = seats.Filtered();
  seats.DisableControls();
  const auto restore = [&] {
    // Filtering goes off before the expression changes, so the old text comes back before the old
    // on/off state is applied.
    seats.SetFiltered(false);
    seats.SetFilter(filter);
    seats.SetFiltered(filtered);
    seats.EnableControls();
  };
  try {
    std::int64_t seatTotal = 0;
    std::int64_t moneyTotal = 0;  // ten-thousandths
    for (const char* level : FPriceLevel) {
      seats.SetFiltered(false);
      seats.SetFilter("ORDERCODE = " + FilterText(orderCode) + " and PRICELEVEL = " + FilterText(level));
      seats.SetFiltered(true);
      const std::int64_t count = seats.RecordCount();
      seatTotal += count;
      std::int64_t price = 0;
      // A level missing from the price list keeps price 0: its seats still count, but it adds no
      // money.
      if (prices.Locate("PRICELEVEL", TZEKValue::Text(level))) price = prices.FieldByName("PRICE").AsCurrency();
      // Three seats at 80.00 add 3 * 800000 = 2400000, which is stored as 240.00.
      moneyTotal += count * price;
      levels.Append();
      levels.FieldByName("NODECODE").SetAsString(nodeCode);
      levels.FieldByName("ORDERCODE").SetAsString(orderCode);
      levels.FieldByName("PRICELEVEL").SetAsString(level);
      levels.FieldByName("PRICE").SetAsFloat(ZEKMoneyToDouble(price));
      levels.FieldByName("TOTALPRICE").SetAsFloat(ZEKMoneyToDouble(count * price));
      levels.FieldByName("SEATAMOUNT").SetAsInteger(count);
      // Every level starts at full price: TICKETPRICE equals PRICE and DISCOUNT is 100 until a
      // discount or sale class is applied.
      levels.FieldByName("TICKETPRICE").SetAsFloat(ZEKMoneyToDouble(price));
      levels.FieldByName("DISCOUNT").SetAsInteger(100);
      levels.FieldByName("PRINTORIGINAL").SetAsString("N");
      levels.Post();
    }
    order.Edit();
    order.FieldByName("SEATCOUNT").SetAsInteger(seatTotal);
    order.FieldByName("RECEIVABLES").SetAsFloat(ZEKMoneyToDouble(moneyTotal));
    // Fresh totals belong to no sale class, so an earlier class and its suite and gift marks are
    // wiped from the order.
    order.FieldByName("SALECLASSCODE").Clear();
    order.FieldByName("ISSUITE").SetAsString("N");
    order.FieldByName("ISGIFT").SetAsString("N");
    order.Post();
  } catch (...) {
    // Open edits are dropped before the filter is restored; level rows already posted stay in the
    // set.
    CancelOpenEdit(levels);
    CancelOpenEdit(order);
    restore();
    throw;
  }
  restore();
}

std::vector<std::string> ZEKApplicabilityLines(const std::string& text) { return ZEKTextLines(text); }

// Picks the codes whose text after the first '=' is exactly the value: for "0", the line "A1=0"
// yields A1, while "A1=10" and a line without '=' yield nothing.
std::vector<std::string> ZEKCodesWith(const std::vector<std::string>& lines, const std::string& value) {
  std::vector<std::string> codes;
  for (const auto& line : lines) {
    const auto eq = line.find('=');
    if (eq != std::string::npos && line.substr(eq + 1) == value) codes.push_back(line.substr(0, eq));
  }
  return codes;
}

void ZEKMarkShownClasses(TZEKClientDataSet& classes, const std::vector<std::string>& codes, const char* shown) {
  classes.DisableControls();
  // The try encloses the whole loop, so one failure also ends the marking of the codes after it;
  // the filter below is applied all the same.
  try {
    for (const std::string& code : codes) {
      if (!classes.Locate("SaleClassCode", TZEKValue::Text(code))) continue;
      classes.Edit();
      classes.FieldByName("ISView").SetAsString(shown);
      classes.Post();
    }
  } catch (const std::exception&) {
    // A class that cannot be marked keeps what it had.
    CancelOpenEdit(classes);
  }
  classes.EnableControls();
  // The filter always asks for 'Y', whatever mark was just written, so marking with another value
  // hides classes.
  classes.SetFilter(" ISView = 'Y'");
  classes.SetFiltered(true);
  classes.First();
}

void ZEKOfferApplicableClasses(const std::vector<std::string>& lines, const TZEKSeatWindowData& seatWindow) {
  TZEKClientDataSet& classes = ZEKSharedOf(seatWindow).cdsSaleClass;
  // The previous filter is removed before the new rows arrive, so that it cannot hide classes from
  // the marking.
  classes.SetFiltered(false);
  classes.SetFilter("");
  classes.SetData(ZEKHandedOver(seatWindow.SaleClass, "sale classes").Data());
  // The order by ListSaleClass decides which shown class comes first and so becomes the current
  // one.
  classes.SetIndexFieldNames("ListSaleClass");
  ZEKMarkShownClasses(classes, ZEKCodesWith(lines, "0"), "Y");
}

// Applies one whole percentage to every level and returns the new amount due in ten-thousandths.
// Each run starts from PRICE, not TICKETPRICE, so repeated discounts replace one another instead
// of compounding.
std::int64_t ZEKApplyFreeDiscount(TZEKClientDataSet& order, TZEKClientDataSet& levels,
                                  const std::string& discountText, int roundingSort) {
  const std::string text = ZEKTrim(discountText);
  int d = 0;
  // The end check makes the whole text count: "85" passes, "85%" and "8.5" are refused. Parsing
  // comes before the first edit, so bad input leaves both sets untouched.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("'" + discountText + "' 不是有效的整数");
  std::int64_t sum = 0;  // ten-thousandths, as the server adds the levels up
  try {
    for (levels.First(); !levels.Eof(); levels.Next()) {
      levels.Edit();
      levels.FieldByName("DISCOUNT").SetAsInteger(d);
      // With PRICE 80 and discount 85 this rounds 68.0. The seats are multiplied by the rounded
      // ticket price, so three seats come to 204.
      const double t = ZEKRoundTicketPrice(levels.FieldByName("PRICE").AsFloat() * d / 100.0, roundingSort);
      levels.FieldByName("TICKETPRICE").SetAsFloat(t);
      const double total = static_cast<double>(levels.FieldByName("SEATAMOUNT").AsInteger()) * t;
      levels.FieldByName("TOTALPRICE").SetAsFloat(total);
      // Each total is turned into integer money before it is added, which keeps floating-point
      // drift out of the sum.
      sum += TZEKValue::Float(total).AsCurrency();
      levels.Post();
    }
    order.Edit();
    order.FieldByName("RECEIVABLES").SetAsFloat(ZEKMoneyToDouble(sum));
    order.Post();
  } catch (...) {
    CancelOpenEdit(levels);
    CancelOpenEdit(order);
    throw;
  }
  return sum;
}

// Writes className only when it returns true. Otherwise it prompts: with no class on offer it asks
// for a member, with classes on offer it asks for a choice.
bool ZEKSelectedSaleClass(bool chosen, std::string& className, TTicketOfficeShowDM& shared) {
  TZEKClientDataSet& classes = shared.cdsSaleClass;
  if (chosen && classes.Active() && !classes.IsEmpty()) {
    className = classes.FieldByName("CName").AsString();
    return true;
  }
  if (!classes.Active() || classes.IsEmpty())
    ShowPromptMessage("该订单对应的只有会员销售政策，请选择会员！", "Message");
  else
    ShowPromptMessage("请选择销售政策！", "Message");
  return false;
}

// Prefers the class named 普通票 (ordinary ticket) and otherwise takes the current row's class; the
// result is empty when the set is closed or has no rows.
std::string ZEKDefaultSaleClass(TTicketOfficeShowDM& shared) {
  std::string defaultClass;
  if (shared.cdsSaleClass.Active()) {
    TZEKClientDataSet& classes = shared.cdsSaleClass;
    if (!classes.IsEmpty()) defaultClass = classes.FieldByName("SaleClassCode").AsString();
    const TZEKValue ordinary = classes.Lookup("CNAME", {TZEKValue::Text("普通票")}, "SaleClassCode");
    if (!ordinary.IsNull()) defaultClass = ordinary.AsString();
  }
  return defaultClass;
}

// Compares the complete message, so an exception whose text was extended on the way no longer
// counts as a lost connection.
bool ZEKConnectionLost(const std::exception& e) { return std::string_view(e.what()) == kQxCannotConnect; }

// A null amount gives a blank cell, which keeps it distinct from a real zero.
QString ZEKMoneyCellText(const TZEKValue& value) {
  return value.IsNull() ? QString() : QString::fromStdString(ZEKMoneyText(ZEKMoneyOf(value)));
}

std::string ZEKKeyText(const TZEKDBLookupComboBox* box) {
  const TZEKValue key = box->KeyValue();
  return key.IsNull() ? std::string() : key.AsString();
}

// Fills the option controls from the current class and level rows, then lets the user's privilege
// decide which of them may be changed.
void ZEKShowClassOptions(const TZEKClassOptionControls& c, const TZEKSeatWindowData& sale, const TZEKContext& ctx,
                         const std::string& memberType, double receivables) {
  TTicketOfficeShowDM& shared = ZEKSharedOf(sale);
  // The level row's discount is shown, not spread over the order: a package class's
  // levels keep their own prices.
  TZEKClientDataSet& levels = shared.cdsSaleClassLevel;
  if (!levels.Active() || levels.IsEmpty() || levels.FieldByName("DisCount").IsNull()) {
    c.Discount->clear();
    c.Discount->setEnabled(false);
  } else {
    c.Discount->setEnabled(true);
    c.Discount->setText(ZEKQString(levels.FieldByName("DisCount").AsString()));
  }
  if (shared.cdsSaleClass.Active() && !shared.cdsSaleClass.IsEmpty()) {
    // Without a current class the print options keep their last state; the two price choices are
    // set as opposites.
    c.PrintPrice->setChecked(TextIsTrue(shared.cdsSaleClass.FieldByName("IsPrinted").AsString()));
    const bool original = TextIsTrue(shared.cdsSaleClass.FieldByName("ISPRINTORIGINALLY").AsString());
    c.FormerlyPrice->setChecked(original);
    c.DiscountPrice->setChecked(!original);
  }
  bool changeDiscount = false, changePrint = false;
  ZEKImplOf(sale).SaleClassPrivilegeApply(ctx.LoginUserLevel(), ctx.LoginGroupCode(), memberType,
                                                changeDiscount, changePrint);
  // The privilege has the last word and overrides the enabling done above, for an empty discount
  // too.
  c.Discount->setEnabled(changeDiscount);
  c.FormerlyPrice->setEnabled(changePrint);
  c.DiscountPrice->setEnabled(changePrint);
  c.PrintPrice->setEnabled(changePrint);
  c.Price->setText(ZEKQString(ZEKMoneyNumberText(receivables)));
}

std::string ZEKDiscountEditText(QLineEdit* edit) {
  QString text = edit->text();
  if (text.isEmpty()) return {};
  // Drops one character per call once the text exceeds four: "12345" becomes "1234". Setting the
  // text makes Qt emit textChanged again, so a handler connected to that signal is re-entered with
  // the shorter text.
  if (text.size() > 4) {
    text.chop(1);
    edit->setText(text);
  }
  return text.toStdString();
}

std::string ZEKSearchKindChanged(TTicketOfficeShowImpl& impl, const TZEKDBLookupComboBox* kindBox, QLineEdit* condition,
                                 QLabel* validMember) {
  // The search condition, typed text and member message belong to the previous kind and go before
  // the new kind's validator is set.
  impl.ResetSearchMemberCondition();
  condition->clear();
  validMember->clear();
  const std::string kind = ZEKKeyText(kindBox);
  // Member IDs accept digits up to the largest 32-bit signed integer. The validator is parented to
  // the edit, so Qt destroys it along with the edit.
  if (kind == "MemberID") condition->setValidator(new QIntValidator(0, 2147483647, condition));
  else condition->setValidator(nullptr);
  return kind;
}

// The handlers keep plain pointers to the widgets, so the widgets must live as long as the events
// can fire.
void ZEKFollowMemberSearch(TZEKMemberSearchEvents& events, QWidget* memberTree, QLabel* validMember,
                           TZEKDBLookupComboBox* classBox) {
  events.OnMemberMessage = [validMember](const std::string& message, bool show) {
    validMember->setText(ZEKQString(message));
    // A false flag leaves the label's visibility as it was; it does not hide it.
    if (show) validMember->setVisible(true);
  };
  events.OnChooseClass = [classBox](const std::string& code) {
    // An empty code becomes a null key, which leaves no class chosen.
    classBox->SetKeyValue(code.empty() ? TZEKValue::Null() : TZEKValue::Text(code));
  };
  events.OnFocusMemberTree = [memberTree] { memberTree->setFocus(); };
}

}  // namespace zek
