#pragma once
// TUITicketFaceShow ("票面选择"): the faces of one product, with 新建, 编辑, 删除, 刷新, 关闭,
// 帮助 and 复制. The control-center tool "TicketFaceShow" shows it modally for the product
// window's current product.
#include <string>

#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QToolButton;

namespace zek {

class IProductDSWrapper;
class TCDTicketFaceShow;
class TZEKDBGrid;
class TZEKLabel;

class TUITicketFaceShow : public TZEKDialog {
  Q_OBJECT
public:
  // Makes the data module when none exists; the window frees it.
  explicit TUITicketFaceShow(QWidget* parent = nullptr);
  ~TUITicketFaceShow() override;

  TCDTicketFaceShow* DataModule() const { return FDataModule; }

  void SetContext(const std::string& context);
  void SetProductCode(const std::string& code);
  void SetHappenTime(double days);
  void SetCanModify(bool canModify);

  // The hint of the face the clerk clicked last.
  const std::string& Hint() const { return FHint; }
  // What a click on a row of the face grid does.
  void FaceRowClicked();

  TZEKDBGrid* grdFace;
  TZEKLabel* lblHint;
  QToolButton* btnInsert;
  QToolButton* btnModify;
  QToolButton* btnDelete;
  QToolButton* btnRetrieve;
  QToolButton* btnClose;
  QToolButton* btnHelp;
  QToolButton* btnCopyFace;

protected:
  void FormShow() override;

private:
  TCDTicketFaceShow* FDataModule = nullptr;
  std::string FHint;
  TZEKGlobalInstance<TUITicketFaceShow> FGlobal;
};

extern TUITicketFaceShow* UITicketFaceShow;

// The tool's routines, as the package registers them.
void TicketFaceShowExecute(TZEKContext& context, IProductDSWrapper& wrapper);
bool TicketFaceShowEnabled(TZEKContext& context, IProductDSWrapper& wrapper);

}  // namespace zek
