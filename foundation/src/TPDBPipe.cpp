/*
 * Both ends of one remote interface. Each proxy method hands its arguments to Call under a method
 * name and returns the typed answer, and the stub's table binds those same names to the handler
 * methods that do the work. The name is a string on both sides, so the compiler does not notice
 * when they drift apart: a renamed method or a changed argument list has to be altered in the
 * proxy and in the handler together.
 */
#include "zek/foundation/TPDBPipe.h"

namespace zek {

TqxVariant TTPDBPipe_proxy::GetData(const std::string& context, const std::string& query) {
  return Call<TqxVariant>("GetData", context, query);
}

TqxVariant TTPDBPipe_proxy::SetData(const std::string& context, const TqxVariant& delta, const std::string& tableName) {
  // The delta goes out wrapped in TqxChangeSetText, not as a bare variant. The table below answers
  // this name with SetDataFromWire, the one entry whose handler is named differently from its
  // method.
  return Call<TqxVariant>("SetData", context, TqxChangeSetText{delta}, tableName);
}

std::string TTPDBPipe_proxy::InsertData(const std::string& a, const std::string& b, const std::string& c) {
  return Call<std::string>("InsertData", a, b, c);
}

std::string TTPDBPipe_proxy::InsertData2(const std::string& a, const std::string& b, const std::string& c) {
  return Call<std::string>("InsertData2", a, b, c);
}

std::string TTPDBPipe_proxy::InsertData3(const std::string& a, const std::string& b, const std::string& c,
                                         const std::string& d, int32_t n, bool flag, const std::string& e) {
  return Call<std::string>("InsertData3", a, b, c, d, n, flag, e);
}

std::string TTPDBPipe_proxy::InsertData4(const std::string& a, const std::string& b, const std::string& c,
                                         const std::string& d, int32_t n, bool flag, const std::string& e) {
  return Call<std::string>("InsertData4", a, b, c, d, n, flag, e);
}

TqxVariant TTPDBPipe_proxy::GetMasterDetailData(const std::string& context, const std::string& masterQuery,
                                                const std::string& detailQuery, const std::string& detailFieldName) {
  return Call<TqxVariant>("GetMasterDetailData", context, masterQuery, detailQuery, detailFieldName);
}

std::string TTPDBPipe_proxy::GeneratePKID(const std::string& a, const std::string& b, int32_t n) {
  return Call<std::string>("GeneratePKID", a, b, n);
}

const TTPDBPipe_stub::MethodTable& TTPDBPipe_stub::Table() const {
  // Built by the lambda on the first call and shared by all stubs from then on; the language makes
  // that first call happen once even with several threads, and the returned reference stays valid
  // afterwards.
  static const MethodTable table = [] {
    MethodTable t;
    Method(t, "GetData", &TTPDBPipe_serv::GetData);
    Method(t, "SetData", &TTPDBPipe_serv::SetDataFromWire);
    Method(t, "InsertData", &TTPDBPipe_serv::InsertData);
    Method(t, "InsertData2", &TTPDBPipe_serv::InsertData2);
    Method(t, "InsertData3", &TTPDBPipe_serv::InsertData3);
    Method(t, "InsertData4", &TTPDBPipe_serv::InsertData4);
    Method(t, "GetMasterDetailData", &TTPDBPipe_serv::GetMasterDetailData);
    Method(t, "GeneratePKID", &TTPDBPipe_serv::GeneratePKID);
    return t;
  }();
  return table;
}

void TTPDBPipe_stub::RegisterStub() {
  // What is registered is a factory: each call of it makes a new stub, owned by whoever called it.
  qxRegisterStub(kTPDBPipeInterfaceName, [] { return std::make_unique<TTPDBPipe_stub>(); });
}

}  // namespace zek
