#pragma once
// The seat window ("演出售票 - 选择座位"): the clerk picks a performance and a section, sees
// its seats on the seat map, selects some and sells or books them. The window frees itself
// when closed; its data module and the logic object live as long as it does.
#include <functional>
#include <memory>
#include <string>

#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QKeyEvent;
class QLabel;
class QPushButton;

namespace zek {

class TCDTicketOfficeShow;
class TTicketOfficeShowImpl;
class TZEKSeatMapCompositeShow;

// The section picture ("分区示意图"), on top of the seat window.
class TUITicketOfficeSectionPIC : public TZEKForm {
public:
  explicit TUITicketOfficeSectionPIC(QWidget* parent = nullptr);
  ~TUITicketOfficeSectionPIC() override;
  QLabel* Image1;
  // Runs whenever the window is closed, in any way.
  std::function<void()> OnClosed;
  void SetPicture(const QImage& image);
  void ShowBesideParent();
  bool HasImage() const;

protected:
  void FormClose() override;
};

class TUITicketOfficeShow : public TZEKForm {
public:
  explicit TUITicketOfficeShow(QWidget* parent = nullptr);
  ~TUITicketOfficeShow() override;

  TCDTicketOfficeShow* DataModule() const { return FDataModule; }
  // The window's own logic object; TicketOfficeShowImpl names the latest made.
  TTicketOfficeShowImpl& LogicObject() const { return *FImpl; }

  QPushButton* btnSelectProduct;
  QPushButton* btnSelectSection;
  QPushButton* btnRefreshSeat;
  QPushButton* btnClearSelected;
  QPushButton* btnBook;
  QPushButton* btnSale;
  QPushButton* btnShowSectionPIC;
  QLabel* lblProductName;
  TZEKSeatMapCompositeShow* SeatMap;
  // The status line: how many seats are selected and what they cost together.
  QLabel* lblSelection;
  // Where the last sale's tickets went, readable after its order window has closed.
  QLabel* lblOutput;
  TUITicketOfficeSectionPIC* PictureWindow;

  std::string ContextText;

  void SnapInContextChange(const std::string& context);
  void ShowSelection();

protected:
  void FormShow() override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::unique_ptr<TTicketOfficeShowImpl> FImpl;
  TCDTicketOfficeShow* FDataModule;
};

extern TUITicketOfficeShow* UITicketOfficeShow;
extern TUITicketOfficeSectionPIC* UITicketOfficeSectionPIC;

}  // namespace zek
