#pragma once
// TUITicketFacePropShow ("票面制作"): the designer of one face. The face row's settings in
// data-bound fields, the elements on the ticket-face control drawn with the sample ticket, a
// toolbar for the six element kinds and the element edits, printing, and OK, which saves.
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/form.h"

class QLabel;
class QToolButton;

namespace zek {

class TCDTicketFaceShow;
class TZEKButton;
class TZEKDBCheckBox;
class TZEKDBEdit;
class TZEKDBLookupComboBox;
class TZEKTicketFace;

class TUITicketFacePropShow : public TZEKDialog {
  Q_OBJECT
public:
  TUITicketFacePropShow(TCDTicketFaceShow& dataModule, QWidget* parent = nullptr);
  ~TUITicketFacePropShow() override;

  void SetCanModifyShow(bool canModify) { FCanModify = canModify; }
  bool CanModifyShow() const { return FCanModify; }

  TZEKActionList* Actions() const { return FActions; }
  TZEKAction* Action(const std::string& name) const;

  TZEKTicketFace* tf;
  TZEKDBEdit* edtStyleName;
  TZEKDBLookupComboBox* cbPrintName;
  TZEKDBEdit* edtTicketWidth;
  TZEKDBEdit* edtTicketHeight;
  TZEKDBEdit* edtSubQuantity;
  TZEKDBEdit* edtSubWidth;
  TZEKDBLookupComboBox* cbBackPic;
  TZEKDBCheckBox* chkSubAtLeft;
  TZEKButton* btnSetFace;
  TZEKButton* btnSetSection;
  TZEKButton* btnOK;
  TZEKButton* btnClose;
  // Where the last 打印 went (a printer, or the PDF file in the spool folder).
  QLabel* lblOutput;

  TZEKAction* actSetFace;
  TZEKAction* actSetSection;
  TZEKAction* actAddText;
  TZEKAction* actAddDBText;
  TZEKAction* actAddBarcode;
  TZEKAction* actAddQRCode;
  TZEKAction* actAddImage;
  TZEKAction* actAddSectionImage;
  TZEKAction* actEditElement;
  TZEKAction* actDeleteElement;
  TZEKAction* actCopyElement;
  TZEKAction* actCutElement;
  TZEKAction* actPasteElement;
  TZEKAction* actPreview;
  TZEKAction* actPrint;
  TZEKAction* actOK;
  TZEKAction* actClose;

  // The file the last 打印 spooled on the PDF printer (empty for a system printer).
  const std::string& LastPrinted() const { return FLastPrinted; }

protected:
  void FormShow() override;

private:
  void OkExecute();
  bool ElementsOpen() const;

  TCDTicketFaceShow& FDataModule;
  TZEKActionList* FActions;
  bool FCanModify = false;
  std::string FLastPrinted;
  TZEKGlobalInstance<TUITicketFacePropShow> FGlobal;
};

extern TUITicketFacePropShow* UITicketFacePropShow;

}  // namespace zek
