#pragma once
// The introduction window of the product search dialogs: the Chinese or English web page of
// the product at the current row of the dialog's product list. Each sale window's package
// derives its own window from it. Built into zekdomain_web, the one platform library that
// links the browser engine.
#include <string>
#include <string_view>

#include "zek/ui/form.h"

class QLabel;
class QPushButton;
class QWebEngineView;

namespace zek {

class TZEKAction;
class TZEKActionList;
class TZEKDataSource;
class TZEKDBEdit;

// The address the browser opens for a URL field's text: "about:blank" for none, the text as
// given when it names a scheme ("https://…", "HTTP://…"), else the text after "http://".
std::string ZEKIntroductionAddress(std::string_view urlText);

class TZEKProductInfoView : public TZEKDialog {
public:
  // products: the search dialog's product list (CNAME, CHINESEURL, ENGLISHURL); it must
  // outlive the window.
  explicit TZEKProductInfoView(TZEKDataSource* products, QWidget* parent = nullptr);
  ~TZEKProductInfoView() override;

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
  // The list's name and addresses stay as they are while the window shows them.
  void SetFieldsReadOnly(bool readOnly);

  TZEKDataSource* FProducts;
  std::string FShownAddress;
};

}  // namespace zek
