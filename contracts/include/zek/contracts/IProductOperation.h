#pragma once
// The product workflow: its steps, the statuses they move a product between, and who may
// take them. The rule is written once here so the window's buttons and the server agree.
//
//   status  name         sold   how it is reached
//   "1"     新建          no     a new product
//   "2"     待审核        no     提交审核 by the creator, from 1
//   "3"     待发布        no     提交发布 by an auditor, from 2
//   "4"     暂停销售      no     (kept off sale by the box office)
//   "5"     已发布        yes    发布演出 by a publisher, from 3
//   "6"     修改后发布    yes    修改完成 by the creator, from 7
//   "7"     修改中        no     修改许可 by an auditor, from 5 or 6
//   "8"     已取消        no     取消演出 by the creator or an auditor, from 1 to 7
//   "9"     已结束        no     (after the performance)
//   "0"     未定义        -      never stored
// The sale windows offer a product only outside statuses 1-4 and 7-9.
#include <array>
#include <string>
#include <tuple>

#include "zek/foundation/qxMarshal.h"

namespace zek {

enum class TZEKProductStep : int {
  SubmitToAudit = 1,
  Audit = 2,
  Issue = 3,
  Cancel = 4,
  AllowModify = 5,
  OverModify = 6,
};

inline constexpr const char* kZEKProductStatusValues = "0123456789";
inline constexpr std::array<const char*, 10> kZEKProductStatusNames{
    "未定义", "新建", "待审核", "待发布", "暂停销售", "已发布", "修改后发布", "修改中", "已取消", "已结束"};

struct TZEKProductActor {
  bool creator = false;
  bool auditor = false;
  bool publisher = false;
};

// The status a step moves a product of `status` to for that actor; 0 when it may not.
constexpr int ZEKProductStepTarget(TZEKProductStep step, int status, const TZEKProductActor& who) {
  switch (step) {
    case TZEKProductStep::SubmitToAudit: return who.creator && status == 1 ? 2 : 0;
    case TZEKProductStep::Audit: return who.auditor && status == 2 ? 3 : 0;
    case TZEKProductStep::Issue: return who.publisher && status == 3 ? 5 : 0;
    case TZEKProductStep::Cancel: return (who.creator || who.auditor) && status >= 1 && status <= 7 ? 8 : 0;
    case TZEKProductStep::AllowModify: return who.auditor && (status == 5 || status == 6) ? 7 : 0;
    case TZEKProductStep::OverModify: return who.creator && status == 7 ? 6 : 0;
  }
  return 0;
}

class IProductOperation {
public:
  static constexpr const char* kInterfaceName = "IProductOperation";

  virtual ~IProductOperation() = default;
  // Takes the step (a TZEKProductStep) on the product; answers its new status. Refused with
  // a message when the caller may not take it from the product's stored status.
  virtual std::string ExecuteOperation(const std::string& context, const std::string& productCode, int32_t step) = 0;
  // USERCODE, CNAME, ENAME of the node's auditors and of its publishers.
  virtual TqxPacket GetAuditUsers(const std::string& context) = 0;
  virtual TqxPacket GetIssueUsers(const std::string& context) = 0;

  static constexpr auto Methods() {
    return std::tuple{
        TqxMethod<&IProductOperation::ExecuteOperation>{"ExecuteOperation"},
        TqxMethod<&IProductOperation::GetAuditUsers>{"GetAuditUsers"},
        TqxMethod<&IProductOperation::GetIssueUsers>{"GetIssueUsers"},
    };
  }
};

}  // namespace zek
