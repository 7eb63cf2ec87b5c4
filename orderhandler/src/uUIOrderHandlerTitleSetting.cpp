/*
 * Reads the order and visibility of the order titles from an options element, numbers the visible
 * ones, writes them back, and offers a dialog for changing them. A record's OriginalIndex is its
 * place in the fixed title tables, while its place in the list is the user's order. The dialog
 * edits FWork, a deep copy, and touches the caller's list only when accepted. It neither renumbers
 * columns nor saves, so both steps are left to the caller.
 */
#include "zek/orderhandler/uUIOrderHandlerTitleSetting.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <optional>
#include <vector>

#include "zek/files/optionsset.h"
#include "zek/orderhandler/uOrderHandlerConsts.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

TUIOrderHandlerTitleSetting* UIOrderHandlerTitleSetting = nullptr;

namespace {

// These names matter for writing only: the reader takes the first child and its next sibling,
// whatever they are called.
const char kSortItem[] = "OrderTitlesSortItem";
const char kShowItem[] = "OrderTitlesShowItem";

// Accepts a text only when the whole of it is a number: "12" gives 12, while "12a" stops before
// the end and gives nothing. A missing attribute arrives as null and counts as empty.
std::optional<int> Position(const char* text) {
  const std::string_view t(text ? text : "");
  int value = -1;
  const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
  return value;
}

// The stored order when it names each of the twenty positions once.
std::optional<std::vector<int>> StoredOrder(pugi::xml_node sort) {
  if (!sort) return std::nullopt;
  std::vector<int> order;
  std::vector<bool> seen(kOrderTitleCount, false);
  for (int n = 1; n <= kOrderTitleCount; ++n) {
    const auto p = Position(sort.attribute(("Sort_" + std::to_string(n)).c_str()).as_string(nullptr));
    // One bad or repeated entry rejects the whole stored order. Values that are all in range and
    // distinct must cover every position, so nothing is left to check after the loop.
    if (!p || *p < 0 || *p >= kOrderTitleCount || seen[static_cast<std::size_t>(*p)]) return std::nullopt;
    seen[static_cast<std::size_t>(*p)] = true;
    order.push_back(*p);
  }
  return order;
}

}  // namespace

// p indexes the tables unchecked, so it must lie in 0..kOrderTitleCount-1. Column is not set here;
// SortOrderTitleInfoList assigns it.
std::unique_ptr<TOrderTitleInfoRecord> NewOrderTitleInfoRecord(int p) {
  const auto i = static_cast<std::size_t>(p);
  auto r = std::make_unique<TOrderTitleInfoRecord>();
  r->OriginalIndex = p;
  r->Key = _OrderFieldName[i];
  r->FieldType = _OrderFieldType[i];
  r->Caption = _OrderTitleName[i];
  r->Width = std::stoi(_OrderTitleWidth[i]);
  r->Visible = true;
  return r;
}

void GetOrderTitlesShowSetByXML(TOrderTitleInfoList& list) {
  list.Clear();
  const TZEKOptionsSet file;
  const pugi::xml_node element = file.FindElement(kOrderTitlesElement);
  pugi::xml_node sort, show;
  if (element) {
    sort = element.first_child();
    show = sort ? sort.next_sibling() : pugi::xml_node();
  }
  std::vector<int> order;
  // Without a usable stored order the titles come in table order.
  if (auto stored = StoredOrder(sort)) order = *stored;
  else
    for (int p = 0; p < kOrderTitleCount; ++p) order.push_back(p);
  // No entries, or no show node at all, means that every title is visible.
  int shown = 0;
  for (auto a = show.first_attribute(); a; a = a.next_attribute()) ++shown;
  for (int p : order) {
    auto r = NewOrderTitleInfoRecord(p);
    r->Visible = shown == 0;
    list.Add(std::move(r));
  }
  // The names are rebuilt from the count: three attributes are read as TitlesShow_1 to
  // TitlesShow_3. A key that matches no title is skipped.
  for (int k = 1; k <= shown; ++k)
    if (auto* r = list.Find(show.attribute(("TitlesShow_" + std::to_string(k)).c_str()).as_string()))
      r->Visible = true;
}

// Numbers the visible titles without gaps: visible, hidden, visible become 0, -1, 1.
void SortOrderTitleInfoList(TOrderTitleInfoList& list) {
  int next = 0;
  for (const auto& r : list) r->Column = r->Visible ? next++ : -1;
}

void SaveOrderTitlesShowSetToXML(const TOrderTitleInfoList& list) {
  TZEKOptionsSet file;
  pugi::xml_node element = file.ReplaceElement(kOrderTitlesElement);
  // Sort has to be appended before show, because the reader tells them apart by position.
  pugi::xml_node sort = element.append_child(kSortItem);
  pugi::xml_node show = element.append_child(kShowItem);
  // n counts every record and k only the visible ones, so the TitlesShow_ numbers have no gaps and
  // the reader can rebuild them from their count.
  int n = 0, k = 0;
  for (const auto& r : list) {
    sort.append_attribute(("Sort_" + std::to_string(++n)).c_str()).set_value(r->OriginalIndex);
    if (r->Visible) show.append_attribute(("TitlesShow_" + std::to_string(++k)).c_str()).set_value(r->Key.c_str());
  }
  file.Save();
}

// ---- the dialog ----

TUIOrderHandlerTitleSetting::TUIOrderHandlerTitleSetting(QWidget* parent) : TZEKDialog(parent) {
  SetName("UIOrderHandlerTitleSetting");
  SetCaption(kOrderTitleSettingCaption);
  lstTitles = new QListWidget(this);
  lstTitles->setObjectName("lstTitles");
  auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(ZEKQString(text), this);
    b->setObjectName(name);
    return b;
  };
  btnUp = button("btnUp", "上移");
  btnDown = button("btnDown", "下移");
  btnOK = button("btnOK", "确定");
  btnClose = button("btnClose", "关闭");
  connect(lstTitles, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  // A tick is written straight into FWork by row number, so list rows and FWork must keep the same
  // order.
  connect(lstTitles, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = lstTitles->row(item);
    if (row >= 0 && row < FWork.Count()) FWork.Items(row).Visible = item->checkState() == Qt::Checked;
  });
  connect(btnUp, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(btnDown, &QPushButton::clicked, this, [this] { Move(1); });
  connect(btnOK, &QPushButton::clicked, this, [this] { accept(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });

  auto* side = new QVBoxLayout;
  side->addWidget(btnUp);
  side->addWidget(btnDown);
  side->addStretch();
  side->addWidget(btnOK);
  side->addWidget(btnClose);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(lstTitles, 1);
  layout->addLayout(side);
  resize(320, 460);
}

TUIOrderHandlerTitleSetting::~TUIOrderHandlerTitleSetting() = default;

void TUIOrderHandlerTitleSetting::Fill() {
  // Unblocked, setFlags would raise itemChanged while the new row is still unticked, and the
  // handler would clear Visible before the next line reads it.
  const QSignalBlocker block(lstTitles);
  const int current = lstTitles->currentRow();
  lstTitles->clear();
  for (const auto& r : FWork) {
    auto* item = new QListWidgetItem(ZEKQString(r->Caption), lstTitles);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(r->Visible ? Qt::Checked : Qt::Unchecked);
  }
  lstTitles->setCurrentRow(current);
}

void TUIOrderHandlerTitleSetting::UpdateButtons() {
  const int row = lstTitles->currentRow();
  btnUp->setEnabled(row > 0);
  btnDown->setEnabled(row >= 0 && row < FWork.Count() - 1);
}

// Swaps a title with its neighbour and lets the selection follow: from row 3 with delta -1, titles
// 3 and 2 change places and row 2 is selected, so repeated clicks carry the same title along.
void TUIOrderHandlerTitleSetting::Move(int delta) {
  const int row = lstTitles->currentRow();
  const int to = row + delta;
  if (row < 0 || to < 0 || to >= FWork.Count()) return;
  FWork.Exchange(row, to);
  lstTitles->setCurrentRow(to);
  Fill();
  lstTitles->setCurrentRow(to);
  UpdateButtons();
}

int TUIOrderHandlerTitleSetting::ShowCustomModal(TOrderTitleInfoList& list) {
  FWork.Clear();
  for (const auto& r : list) FWork.Add(std::make_unique<TOrderTitleInfoRecord>(*r));
  Fill();
  lstTitles->setCurrentRow(-1);
  // If no row was selected before, setting row -1 raises no signal, so the buttons are refreshed
  // directly.
  UpdateButtons();
  const int result = ShowModal();
  if (result == QDialog::Accepted) {
    // The caller's records are replaced, so pointers taken from the list before the call become
    // invalid.
    list.Clear();
    for (const auto& r : FWork) list.Add(std::make_unique<TOrderTitleInfoRecord>(*r));
  }
  return result;
}

}  // namespace zek
