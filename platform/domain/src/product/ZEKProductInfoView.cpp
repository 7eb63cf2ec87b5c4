/*
 * Shows a product's introduction page in a dialog, next to its name and page address taken from
 * the caller's data source. The two language buttons point the address edit at another URL field,
 * and ShowContent then turns whatever text the edit holds into a loadable address for the browser.
 * While the dialog is up, the name and URL fields are read-only on the shared dataset, so FormShow
 * and FormClose must stay paired.
 */
#include "zek/domain/product/ZEKProductInfoView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "zek/foundation/cp936text.h"
#include "zek/ui/ZEKDBControls.h"
#include "zek/ui/ZEKDataSource.h"
#include "zek/ui/actions.h"
#include "zek/ui/qstring_helpers.h"

namespace zek {

std::string ZEKIntroductionAddress(std::string_view urlText) {
  const std::string url = ZEKTrim(urlText);
  if (url.empty()) return "about:blank";
  static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  if (kScheme.match(ZEKQString(url)).hasMatch()) return url;
  return "http://" + url;
}

TZEKProductInfoView::TZEKProductInfoView(TZEKDataSource* products, QWidget* parent)
    : TZEKDialog(parent), FProducts(products) {
  SetCaption("演出介绍(中文)");
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  // Restored, most of its opener's screen, centred; shown, maximised like the other big
  // windows from its first showing, not resized after the window manager placed it.
  if (const QScreen* s = parent != nullptr ? parent->screen() : screen()) {
    // The available area leaves out taskbars and the like. Multiplying before dividing loses less
    // than a pixel: 1920 by 1040 gives 1536 by 832.
    const QRect avail = s->availableGeometry();
    QRect normal(QPoint(), QSize(avail.width() * 4 / 5, avail.height() * 4 / 5));
    normal.moveCenter(avail.center());
    setGeometry(normal);
  }
  setWindowState(windowState() | Qt::WindowMaximized);

  ActionList1 = new TZEKActionList(this);
  actChineseInfo = ActionList1->Add("actChineseInfo", "中文介绍");
  actChineseInfo->OnExecute = [this](TZEKAction& a) { actChineseInfoExecute(a); };
  actEnglishInfo = ActionList1->Add("actEnglishInfo", "英文介绍");
  actEnglishInfo->OnExecute = [this](TZEKAction& a) { actEnglishInfoExecute(a); };
  actCancel = ActionList1->Add("actCancel", "关闭");
  actCancel->OnExecute = [this](TZEKAction& a) { actCancelExecute(a); };

  lblName = new QLabel(ZEKQString("演出名称："), this);
  edtName = new TZEKDBEdit(this);
  edtName->setObjectName("edtName");
  edtName->SetDataSource(products);
  edtName->SetDataField("CNAME");
  lblURL = new QLabel(ZEKQString("中文网址："), this);
  edtURL = new TZEKDBEdit(this);
  edtURL->setObjectName("edtURL");
  edtURL->SetDataSource(products);
  edtURL->SetDataField("CHINESEURL");
  // The buttons name the addresses; their actions keep the short captions.
  btnChinese = new QPushButton(ZEKQString("中文介绍网址"), this);
  btnChinese->setObjectName("btnChinese");
  // The action is the context object, so Qt drops the connection when the action is destroyed and
  // the lambda cannot run on a dead pointer.
  QObject::connect(btnChinese, &QPushButton::clicked, actChineseInfo, [this] { actChineseInfo->Execute(); });
  btnEnglish = new QPushButton(ZEKQString("英文介绍网址"), this);
  btnEnglish->setObjectName("btnEnglish");
  QObject::connect(btnEnglish, &QPushButton::clicked, actEnglishInfo, [this] { actEnglishInfo->Execute(); });
  WebBrowser1 = new QWebEngineView(this);
  WebBrowser1->setObjectName("WebBrowser1");
  btnClose = new QPushButton(this);
  btnClose->setObjectName("btnClose");
  BindButton(btnClose, actCancel);

  auto* top = new QHBoxLayout;
  top->addWidget(lblName);
  top->addWidget(edtName, 1);
  top->addWidget(lblURL);
  top->addWidget(edtURL, 2);
  top->addWidget(btnChinese);
  top->addWidget(btnEnglish);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(WebBrowser1, 1);
  layout->addLayout(bottom);
}

TZEKProductInfoView::~TZEKProductInfoView() = default;

// Reads the edit, not the dataset, so the field last set on the edit decides which page loads.
// FShownAddress keeps the address as it was handed to the browser.
void TZEKProductInfoView::ShowContent() {
  FShownAddress = ZEKIntroductionAddress(edtURL->Text());
  WebBrowser1->setUrl(QUrl(ZEKQString(FShownAddress)));
}

void TZEKProductInfoView::FormShow() {
  // Asked for again here, so a window the user has restored is maximised at its next showing.
  setWindowState(windowState() | Qt::WindowMaximized);
  ShowContent();
  SetFieldsReadOnly(true);
  edtName->setFocus();
}

// The dataset belongs to the caller; without this its three fields would stay locked after the
// dialog has closed.
void TZEKProductInfoView::FormClose() { SetFieldsReadOnly(false); }

// Works on the dataset's own fields, so other users of that dataset feel the lock too. A missing
// source or dataset is ignored, and a field the dataset lacks is skipped.
void TZEKProductInfoView::SetFieldsReadOnly(bool readOnly) {
  TZEKClientDataSet* products = FProducts ? FProducts->DataSet() : nullptr;
  if (products == nullptr) return;
  for (const char* field : {"CNAME", "CHINESEURL", "ENGLISHURL"})
    if (products->FieldIndex(field) >= 0) products->FieldByName(field).SetReadOnly(readOnly);
}

// The field must change before ShowContent, which reads the edit; the other way round the previous
// language's page would load again.
void TZEKProductInfoView::actChineseInfoExecute(TZEKAction&) {
  edtURL->SetDataField("CHINESEURL");
  SetCaption("演出介绍(中文)");
  lblURL->setText(ZEKQString("中文网址:"));
  ShowContent();
}

void TZEKProductInfoView::actEnglishInfoExecute(TZEKAction&) {
  edtURL->SetDataField("ENGLISHURL");
  SetCaption("演出介绍(英文)");
  lblURL->setText(ZEKQString("英文网址:"));
  ShowContent();
}

void TZEKProductInfoView::actCancelExecute(TZEKAction&) { done(QDialog::Rejected); }

}  // namespace zek
