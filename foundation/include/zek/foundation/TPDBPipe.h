/*
 * Declares both ends of a remote interface that reads and writes table data. A caller's method
 * call goes through the proxy, which is built on a broker client, while on the server the stub
 * works with a servant whose derived class supplies the real methods. Proxy and servant share one
 * abstract interface, so the compiler holds both sides to the same signatures. Change sets have a
 * second way in on the server, which unwraps their wire form before the normal method runs.
 */
#pragma once
// The data pipe: query text in, data packet out; change set and table name in.
#include <memory>
#include <string>

#include "zek/foundation/qxMarshal.h"

namespace zek {

inline constexpr const char* kTPDBPipeInterfaceName = "ITPDBPipe";

// A method added here must also be overridden in the proxy; otherwise TTPDBPipe stays abstract and
// callers can no longer create it.
class ITPDBPipe {
public:
  virtual ~ITPDBPipe() = default;
  virtual TqxVariant GetData(const std::string& context, const std::string& query) = 0;
  virtual TqxVariant SetData(const std::string& context, const TqxVariant& delta, const std::string& tableName) = 0;
  virtual std::string InsertData(const std::string& a, const std::string& b, const std::string& c) = 0;
  virtual std::string InsertData2(const std::string& a, const std::string& b, const std::string& c) = 0;
  // Takes the same parameter types as InsertData4, so the compiler cannot notice if the two are
  // swapped in an override or a call.
  virtual std::string InsertData3(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d, int32_t n, bool flag, const std::string& e) = 0;
  virtual std::string InsertData4(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d, int32_t n, bool flag, const std::string& e) = 0;
  virtual TqxVariant GetMasterDetailData(const std::string& context, const std::string& masterQuery,
                                         const std::string& detailQuery, const std::string& detailFieldName) = 0;
  virtual std::string GeneratePKID(const std::string& a, const std::string& b, int32_t n) = 0;
};

class TTPDBPipe_proxy : public TqxTypedProxy, public ITPDBPipe {
public:
  // Explicit, and inherited that way by TTPDBPipe, so a client pointer never turns into a pipe by
  // silent conversion.
  explicit TTPDBPipe_proxy(TqxORBClient* client) : TqxTypedProxy(client, kTPDBPipeInterfaceName) {}

  TqxVariant GetData(const std::string& context, const std::string& query) override;
  TqxVariant SetData(const std::string& context, const TqxVariant& delta, const std::string& tableName) override;
  std::string InsertData(const std::string& a, const std::string& b, const std::string& c) override;
  std::string InsertData2(const std::string& a, const std::string& b, const std::string& c) override;
  std::string InsertData3(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                          int32_t n, bool flag, const std::string& e) override;
  std::string InsertData4(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                          int32_t n, bool flag, const std::string& e) override;
  TqxVariant GetMasterDetailData(const std::string& context, const std::string& masterQuery,
                                 const std::string& detailQuery, const std::string& detailFieldName) override;
  std::string GeneratePKID(const std::string& a, const std::string& b, int32_t n) override;
};

// The class callers create on a broker client.
class TTPDBPipe : public TTPDBPipe_proxy {
public:
  using TTPDBPipe_proxy::TTPDBPipe_proxy;
};

// Servant base: a server derives its implementation from it.
class TTPDBPipe_serv : public TqxORBServant, public ITPDBPipe {
public:
  // The change set arrives as a String of raw bytes; the empty text means null.
  TqxVariant SetDataFromWire(const std::string& context, const TqxChangeSetText& delta, const std::string& tableName) {
    // SetData is still pure virtual in this class, so the call lands in the derived server's
    // override.
    return SetData(context, delta.value, tableName);
  }
};

class TTPDBPipe_stub : public TqxTypedStub<TTPDBPipe_serv> {
public:
  // Registers the stub under "ITPDBPipe"; called by a server at start-up.
  static void RegisterStub();

protected:
  // Returned by reference, so the table must outlive the call; a local one would dangle.
  const MethodTable& Table() const override;
};

}  // namespace zek
