/*
 * Reads from the server which client details a group must supply, and keeps the answers as three
 * flags.
 */
#include "zek/domain/product/ZEKUISysPrivilege.h"

#include "zek/data/ZEKClientDataSet.h"
#include "zek/services/ZEKCADBPipe.h"

namespace zek {

TSPOrderHandler::TSPOrderHandler(TqxORBClient* client) : FClient(client) {}

void TSPOrderHandler::InitialGetPrivileges(const TZEKContext& context, const std::string& group) {
  FName = FPhone = FIDNumber = false;
  // Without a client of its own the handler uses the shared broker client.
  TCADBPipe pipe(FClient ? *FClient : ZEKBrokerClient());
  TZEKClientDataSet ds;
  ds.SetData(pipe.GetData(context.AsString(), "SELECT CUSTOMMODULE, ISVALID FROM ZEK_SYSINFO_SHOW"));
  const auto on = [&ds, &group](const char* what) {
    return ds.Locate("CUSTOMMODULE", TZEKValue::Text("SP" + group + what)) &&
           ds.FieldByName("ISVALID").AsString() == "Y";
  };
  // All three are read into locals first, so an exception midway leaves every flag false.
  const bool name = on("MUSTHAVENAME");
  const bool phone = on("MUSTHAVEPHONE");
  const bool idNumber = on("MUSTHAVEIDNUMBER");
  FName = name;
  FPhone = phone;
  FIDNumber = idNumber;
}

}  // namespace zek
