#pragma once
// The result grid's columns: their order and visibility kept in OptionsSet.xml (element
// OrderHandler_OrderTitlesShowSet), and the dialog "销售信息显示设置" that edits them.
#include "zek/orderhandler/uOrderHandlerTypes.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QListWidget;
class QPushButton;

namespace zek {

class TUIOrderHandlerTitleSetting;
extern TUIOrderHandlerTitleSetting* UIOrderHandlerTitleSetting;

inline constexpr const char* kOrderTitlesElement = "OrderHandler_OrderTitlesShowSet";
inline constexpr const char* kOrderTitleSettingCaption = "销售信息显示设置";

// The record of the column tables' position p (shown).
std::unique_ptr<TOrderTitleInfoRecord> NewOrderTitleInfoRecord(int originalIndex);
// The list from OptionsSet.xml; the twenty columns in table order, all shown, when the file
// or its element is missing, and the table order when the stored order is not one of the
// twenty positions each once.
void GetOrderTitlesShowSetByXML(TOrderTitleInfoList& list);
// Numbers the shown columns from 0 in list order; hidden ones get -1.
void SortOrderTitleInfoList(TOrderTitleInfoList& list);
// Replaces the element in OptionsSet.xml; every other element stays as it was.
void SaveOrderTitlesShowSetToXML(const TOrderTitleInfoList& list);

class TUIOrderHandlerTitleSetting : public TZEKDialog {
  Q_OBJECT
public:
  explicit TUIOrderHandlerTitleSetting(QWidget* parent = nullptr);
  ~TUIOrderHandlerTitleSetting() override;

  // Edits a copy of the list; on OK the list takes over its order and visibility.
  int ShowCustomModal(TOrderTitleInfoList& list);

  QListWidget* lstTitles;
  QPushButton* btnUp;
  QPushButton* btnDown;
  QPushButton* btnOK;
  QPushButton* btnClose;

private:
  void Fill();
  void Move(int delta);
  void UpdateButtons();

  TOrderTitleInfoList FWork;
  TZEKGlobalInstance<TUIOrderHandlerTitleSetting> FGlobal{UIOrderHandlerTitleSetting, this};
};

}  // namespace zek
