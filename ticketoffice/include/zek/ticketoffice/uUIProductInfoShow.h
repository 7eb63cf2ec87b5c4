#pragma once
// The introduction window: the Chinese or English web page of the product at the current
// row of the search dialog's product list.
#include <string>
#include <string_view>

#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QLabel;
class QPushButton;
class QWebEngineView;

namespace zek {

class TZEKDataSource;
class TZEKDBEdit;
class TUIProductInfoShow;
extern TUIProductInfoShow* UIProductInfoShow;

// The address the browser opens for a URL field's text: "about:blank" for none, the text as
// given when it names a scheme ("https://…", "HTTP://…"), else the text after "http://".
std::string ZEKIntroductionAddress(std::string_view urlText);

class TUIProductInfoShow : public TZEKDialog {
public:
  // products: the search dialog's product list; it must outlive the window.
  explicit TUIProductInfoShow(TZEKDataSource* products, QWidget* parent = nullptr);
  ~TUIProductInfoShow() override;

  QLabel* lblName;
  TZEKDBEdit* edtName;
  QLabel* lblURL;
  TZEKDBEdit* edtURL;
  QPushButton* btnChinese;
  QPushButton* btnEnglish;
  QWebEngineView* WebBrowser1;
  QPushButton* btnClose;

  TZEKActionList* ActionList1;
  TZEKAction* actChineseInfo;
  TZEKAction* actEnglishInfo;
  TZEKAction* actCancel;

  // Navigates to the address of the URL field's text.
  void ShowContent();
  // The address the browser was last sent to.
  const std::string& ShownAddress() const { return FShownAddress; }

  void actChineseInfoExecute(TZEKAction& sender);
  void actEnglishInfoExecute(TZEKAction& sender);
  void actCancelExecute(TZEKAction& sender);

protected:
  void FormShow() override;
  void FormClose() override;

private:
  void SetFieldsReadOnly(bool readOnly);

  TZEKDataSource* FProducts;
  std::string FShownAddress;
  TZEKGlobalInstance<TUIProductInfoShow> FGlobal{UIProductInfoShow, this};
};

}  // namespace zek
