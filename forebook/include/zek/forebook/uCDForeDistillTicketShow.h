#pragma once
// TCDForeDistillTicketShow: one booking being drawn: its seats, the section they lie in,
// and the settlement and printing of its tickets through the sale-ticket core. The
// booking list's rows of the order are settled together and marked "A" there.
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/ui/ZEKDataModule.h"
#include "zek/ui/ZEKDataSource.h"

namespace zek {

class TCDForeDistillTicketShow;
class TZEKTicketFace;
extern TCDForeDistillTicketShow* CDForeDistillTicketShow;

inline constexpr const char* kDistillPrintFailed = "打印票失败！";
inline constexpr const char* kDistillPrinted = "打印完毕!";
inline constexpr const char* kDistillPrinting = "正在打印：";

class TCDForeDistillTicketShow : public TZEKDataModule {
public:
  // orders: the booking list whose rows of the order are settled and marked.
  TCDForeDistillTicketShow(TZEKClientDataSet* orders, QObject* owner = nullptr);
  ~TCDForeDistillTicketShow() override;

  TZEKClientDataSet cdsSeat{"cdsSeat"};
  TZEKClientDataSet cdsSeatInfo{"cdsSeatInfo"};
  TZEKClientDataSet cdsSection{"cdsSection"};
  TZEKDataSource* dsSeatInfo;

  TZEKAction* actAccountPrint;

  std::string ProductCode;
  std::string OrderCode;
  std::string SectionCode;
  std::string TTC_SectionGroupCode;
  std::string UserRegType;
  std::string SaleClassCode;
  std::string ProductOwnerGroup;
  bool IsGift = false;
  // The seats handed to the core; filled at the first press.
  std::vector<std::string> SeatCodes;

  // The window's hidden ticket-face control, which the core fills and prints.
  void SetTicketFace(TZEKTicketFace* face) { FTicketFace = face; }

  // Progress of a print run as the window shows it.
  int ProgressMax = 0;
  int ProgressPosition = 0;
  std::string ProgressText;
  std::function<void()> OnProgress;
  // Every ticket printed: the window closes.
  std::function<void()> OnAllPrinted;
  // After a run that printed: how many tickets went where (printer or the PDF printer's
  // folder); empty until then.
  std::string OutputText;

  // The seats of the booking list's current order, and the section of its first seat.
  void GetForeBookSeatAndSeatInfo();
  // Settles the order's rows of the booking list; true when settled.
  bool ForeBookAccount();
  // Prints the seats' tickets; 0 all printed, 1 nothing to print, 2 some not printed.
  void PrintTickets();

  void actAccountPrintExecute(TZEKAction& sender);

private:
  void Progress();
  TZEKClientDataSet* FOrders;
  QPointer<TZEKTicketFace> FTicketFace;
  TZEKGlobalInstance<TCDForeDistillTicketShow> FGlobal{CDForeDistillTicketShow, this};
};

}  // namespace zek
