/*
 * Answers two queries of the ITicketPartitionShow contract: the price levels of a product, and one
 * section with its floors and their rows nested beneath it. Each call takes its database, resolves
 * the context to a caller, checks the product for that caller's node and only then builds the
 * packet. The node in the SQL comes from the resolved caller, not from an argument of its own.
 * Installing registers the stub and a factory whose servants all share one session store.
 */
#include "zek/server/ZEKTicketPartitionShow.h"

#include "zek/contracts/ITicketPartitionShow.h"
#include "zek/foundation/cp936text.h"
#include "zek/server/ZEKAppServer.h"
#include "zek/server/ZEKPacketBuilder.h"
#include "zek/server/ZEKServiceCaller.h"

namespace zek {

using TTicketPartitionShow_serv = TqxContractServant<ITicketPartitionShow>;
using TTicketPartitionShow_stub = TqxContractStub<ITicketPartitionShow>;

class TZEKTicketPartitionShow : public TTicketPartitionShow_serv {
public:
  explicit TZEKTicketPartitionShow(TZEKSessions& sessions) : sessions_(sessions) {}

  TqxPacket GetPrice(const std::string& context, const std::string& productCode) override;
  TqxPacket GetSection(const std::string& context, const std::string& productCode,
                       const std::string& sectionCode) override;

private:
  // Not owned: the factory gives each servant a reference to the same store, so it must outlive
  // them all.
  TZEKSessions& sessions_;
};

TqxPacket TZEKTicketPartitionShow::GetPrice(const std::string& context, const std::string& productCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);
  ZEKRequireProduct(db, caller.nodeCode, product);
  // A product without price levels is no error here: the packet goes out with no rows, unlike an
  // unknown section in GetSection.
  TZEKPacket packet = ZEKBuildPacket(
      db,
      {"SELECT PRICELEVEL, PRICE, TOTALSEATS, PRICEMARK FROM ZEK_PRODUCTPRICE_SHOW "
       "WHERE NODECODE = :NODE AND PRODUCTCODE = :PRODUCT ORDER BY PRICELEVEL",
       "",
       {}},
      {{"NODE", TZEKValue::Text(caller.nodeCode)}, {"PRODUCT", TZEKValue::Text(product)}});
  // The loop below assigns Required on every field, true or false, so it has to stay after the
  // packet is built and its key marked.
  ZEKMarkKeyFields(packet.Fields, {"PRICELEVEL"});
  // The seat window appends levels of its own that carry a letter only.
  for (auto& f : packet.Fields) f.Required = ZEKSameName(f.Name, "PRICELEVEL");
  return ZEKAnswerPacket(packet);
}

TqxPacket TZEKTicketPartitionShow::GetSection(const std::string& context, const std::string& productCode,
                                              const std::string& sectionCode) {
  TZEKDatabase& db = ZEKCallDatabase(*this);
  const TZEKServiceCaller caller = ZEKSessionCaller(CallInfo(), sessions_, db, context);
  const std::string product = ZEKTrim(productCode);
  const std::string section = ZEKTrim(sectionCode);
  ZEKRequireProduct(db, caller.nodeCode, product);
  // The three levels are declared from the inside out because each query holds the one below it.
  // FLOORNO is not among the values bound for the packet; it has to come from the floor row above,
  // so the floors query must keep selecting it.
  const TZEKPacketQuery rows{"SELECT ROWNO, NAME, ROWKIND FROM ZEK_ROW_SHOW WHERE NODECODE = :NODE AND "
                             "PRODUCTCODE = :PRODUCT AND SECTIONCODE = :SECTION AND FLOORNO = :FLOORNO ORDER BY ROWNO",
                             "qryRow",
                             {}};
  const TZEKPacketQuery floors{"SELECT SECTIONCODE, FLOORNO, NAME, EXTRASTRING FROM ZEK_FLOOR_SHOW "
                               "WHERE NODECODE = :NODE AND PRODUCTCODE = :PRODUCT AND SECTIONCODE = :SECTION "
                               "ORDER BY FLOORNO",
                               "qryFloor",
                               {rows}};
  const TZEKPacketQuery sections{"SELECT SECTIONCODE, CNAME, DESCRIPTION, BACKPIC, EXTRASTRING, CELLROWS, CELLCOLUMNS, "
                                 "STYLE, TTC_SECTIONGROUPCODE FROM ZEK_SECTION_SHOW "
                                 "WHERE NODECODE = :NODE AND PRODUCTCODE = :PRODUCT AND SECTIONCODE = :SECTION",
                                 "",
                                 {floors}};
  TZEKPacket packet = ZEKBuildPacket(db, sections,
                                     {{"NODE", TZEKValue::Text(caller.nodeCode)},
                                      {"PRODUCT", TZEKValue::Text(product)},
                                      {"SECTION", TZEKValue::Text(section)}});
  // Only the outermost level is tested: a section that has no floors is still answered.
  if (packet.Rows.empty()) throw EZEKServerError("演出 " + product + " 没有分区 " + section);
  ZEKMarkKeyFields(packet.Fields, {"SECTIONCODE"});
  return ZEKAnswerPacket(packet);
}

void ZEKInstallTicketPartitionShow(TZEKORBServer& server, TZEKSessions& sessions) {
  TTicketPartitionShow_stub::RegisterStub();
  // The store is captured by reference and used whenever a servant is made, long after this
  // function has returned.
  server.SetServantClass(ITicketPartitionShow::kInterfaceName, [&sessions] { return std::make_unique<TZEKTicketPartitionShow>(sessions); });
}

}  // namespace zek
