#pragma once
// Typed marshalling shared by every proxy and stub: a C++ type maps to one value
// encoding of the buffer, so a service method is declared once per side and no
// proxy or stub handles bytes itself.
//
//   bool -> Boolean          int8_t -> ShortInt     uint8_t -> Byte
//   int16_t -> SmallInt      uint16_t -> Word       int32_t -> Integer
//   uint32_t -> LongWord     int64_t -> Int64       float -> Single   double -> Double
//   std::string -> String (UTF-8 inside, code page 936 on the wire)
//   TqxRawString -> String (bytes as they are)     std::u16string -> WideString
//   TqxDateTime -> DateTime  TqxMoney -> Currency   TqxVariant -> Variant (OLE form)
//   TqxPacket -> Variant holding a byte array (null when there is no packet)
//   TqxChangeSetText -> String of a change set's raw bytes (empty <-> null)
//   std::vector<std::string> -> Integer count, then Strings
//   std::tuple<...> -> its members in order (several results)
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "zek/foundation/cp936.h"
#include "zek/foundation/qxORB.h"

namespace zek {

struct TqxRawString {
  std::string bytes;
  bool operator==(const TqxRawString&) const = default;
};

struct TqxDateTime {
  double days = 0;  // since 1899-12-30
  bool operator==(const TqxDateTime&) const = default;
};

struct TqxMoney {
  int64_t tenThousandths = 0;
  bool operator==(const TqxMoney&) const = default;
};

// A data packet or change set: the bytes of a one-dimensional byte array.
struct TqxPacket {
  std::string bytes;
  bool isNull = true;
  static TqxPacket Of(std::string b) { return TqxPacket{std::move(b), false}; }
  bool Empty() const { return isNull || bytes.empty(); }
  bool operator==(const TqxPacket&) const = default;
};

// A change set as the data pipe sends it: a String of the array's bytes.
struct TqxChangeSetText {
  TqxVariant value;  // a byte array, or null
};

template <typename T, typename = void> struct TqxWire;

#define ZEK_QX_SCALAR_WIRE(Type, Name)                                        \
  template <> struct TqxWire<Type> {                                          \
    static void Write(TqxDataBuffer& b, Type v) { b.Write##Name(v); }        \
    static Type Read(TqxDataBuffer& b) { return b.Read##Name(); }            \
  };
ZEK_QX_SCALAR_WIRE(bool, Boolean)
ZEK_QX_SCALAR_WIRE(int8_t, ShortInt)
ZEK_QX_SCALAR_WIRE(uint8_t, Byte)
ZEK_QX_SCALAR_WIRE(int16_t, SmallInt)
ZEK_QX_SCALAR_WIRE(uint16_t, Word)
ZEK_QX_SCALAR_WIRE(int32_t, Integer)
ZEK_QX_SCALAR_WIRE(uint32_t, LongWord)
ZEK_QX_SCALAR_WIRE(int64_t, Int64)
ZEK_QX_SCALAR_WIRE(float, Single)
ZEK_QX_SCALAR_WIRE(double, Double)
#undef ZEK_QX_SCALAR_WIRE

template <> struct TqxWire<std::string> {
  static void Write(TqxDataBuffer& b, const std::string& v) { b.WriteString(Utf8ToCp936(v)); }
  static std::string Read(TqxDataBuffer& b) { return Cp936ToUtf8(b.ReadString()); }
};

template <> struct TqxWire<TqxRawString> {
  static void Write(TqxDataBuffer& b, const TqxRawString& v) { b.WriteString(v.bytes); }
  static TqxRawString Read(TqxDataBuffer& b) { return {b.ReadString()}; }
};

template <> struct TqxWire<std::u16string> {
  static void Write(TqxDataBuffer& b, const std::u16string& v) { b.WriteWideString(v); }
  static std::u16string Read(TqxDataBuffer& b) { return b.ReadWideString(); }
};

template <> struct TqxWire<TqxDateTime> {
  static void Write(TqxDataBuffer& b, const TqxDateTime& v) { b.WriteDateTime(v.days); }
  static TqxDateTime Read(TqxDataBuffer& b) { return {b.ReadDateTime()}; }
};

template <> struct TqxWire<TqxMoney> {
  static void Write(TqxDataBuffer& b, const TqxMoney& v) { b.WriteCurrency(v.tenThousandths); }
  static TqxMoney Read(TqxDataBuffer& b) { return {b.ReadCurrency()}; }
};

template <> struct TqxWire<TqxVariant> {
  static void Write(TqxDataBuffer& b, const TqxVariant& v) { b.WriteOleVariant(v); }
  static TqxVariant Read(TqxDataBuffer& b) { return b.ReadOleVariant(); }
};

template <> struct TqxWire<TqxPacket> {
  static void Write(TqxDataBuffer& b, const TqxPacket& v) {
    b.WriteOleVariant(v.isNull ? TqxVariant::Null() : TqxVariant::ByteArray(v.bytes));
  }
  static TqxPacket Read(TqxDataBuffer& b) {
    TqxVariant v = b.ReadOleVariant();
    TqxPacket p;
    if (v.TryGetBytes(p.bytes)) p.isNull = false;
    return p;
  }
};

template <> struct TqxWire<TqxChangeSetText> {
  static void Write(TqxDataBuffer& b, const TqxChangeSetText& v) {
    std::string bytes;
    // Anything but a one-dimensional byte array travels as the empty text.
    if (!v.value.TryGetBytes(bytes)) bytes.clear();
    b.WriteString(bytes);
  }
  static TqxChangeSetText Read(TqxDataBuffer& b) {
    std::string bytes = b.ReadString();
    if (bytes.empty()) return {TqxVariant::Null()};
    return {TqxVariant::ByteArray(bytes)};
  }
};

template <typename T> struct TqxWire<std::vector<T>> {
  static void Write(TqxDataBuffer& b, const std::vector<T>& v) {
    b.WriteInteger(static_cast<int32_t>(v.size()));
    for (const auto& item : v) TqxWire<T>::Write(b, item);
  }
  static std::vector<T> Read(TqxDataBuffer& b) {
    int32_t n = b.ReadInteger();
    std::vector<T> v;
    if (n <= 0) return v;
    // Each item takes at least one byte: a count larger than what remains is a lie.
    if (static_cast<size_t>(n) > b.Remaining()) throw EqxStreamReadError();
    v.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v.push_back(TqxWire<T>::Read(b));
    return v;
  }
};

template <typename... T> struct TqxWire<std::tuple<T...>> {
  static void Write(TqxDataBuffer& b, const std::tuple<T...>& v) {
    std::apply([&](const auto&... item) { (TqxWire<std::decay_t<decltype(item)>>::Write(b, item), ...); }, v);
  }
  static std::tuple<T...> Read(TqxDataBuffer& b) {
    return std::tuple<T...>{TqxWire<T>::Read(b)...};  // braces: read in order
  }
};

// A proxy of one broker interface; Call marshals arguments and results by their types.
class TqxTypedProxy : public TqxORBProxy {
public:
  TqxTypedProxy(TqxORBClient* client, std::string interfaceName)
      : TqxORBProxy(client), interfaceName_(std::move(interfaceName)) {}

  const std::string& InterfaceName() const { return interfaceName_; }

  template <typename R, typename... A> R Call(std::string_view method, const A&... args) {
    TqxDataBuffer& request = PrepareCall(interfaceName_, method);
    (TqxWire<std::decay_t<A>>::Write(request, args), ...);
    SendCall();
    TqxDataBuffer& reply = ReadReply();
    if constexpr (std::is_void_v<R>) {
      FinishCall();
    } else {
      R result = TqxWire<R>::Read(reply);
      FinishCall();
      return result;
    }
  }

private:
  std::string interfaceName_;
};

// A stub whose methods are a table of servant member functions. Derived stubs fill
// the table once, in a static DeclareMethods(), through Method().
template <typename Servant> class TqxTypedStub : public TqxORBStub {
public:
  void Invoke(const std::string& interfaceName, const std::string& methodName) override {
    for (const auto& m : Table()) {
      if (m.name == methodName) {  // method names compare case-sensitively
        m.handler(*this);
        return;
      }
    }
    TqxORBStub::Invoke(interfaceName, methodName);
  }

protected:
  struct Entry {
    std::string name;
    std::function<void(TqxTypedStub&)> handler;
  };
  using MethodTable = std::vector<Entry>;

  // fn may be declared on a base of the servant (its interface).
  template <typename C, typename R, typename... A>
  static void Method(MethodTable& table, std::string name, R (C::*fn)(A...)) {
    static_assert(std::is_base_of_v<C, Servant>);
    table.push_back({std::move(name), [fn](TqxTypedStub& self) { self.template Handle<C, R, A...>(fn); }});
  }

  // The derived stub's table, built once per stub class.
  virtual const MethodTable& Table() const = 0;

private:
  template <typename C, typename R, typename... A> void Handle(R (C::*fn)(A...)) {
    std::unique_ptr<Servant> servant = this->template CreateServant<Servant>();
    std::tuple<std::decay_t<A>...> args{TqxWire<std::decay_t<A>>::Read(RequestBuffer())...};
    FinishRequest();
    if constexpr (std::is_void_v<R>) {
      std::apply([&](auto&... a) { (static_cast<C&>(*servant).*fn)(a...); }, args);
      BeginReply();
    } else {
      R result = std::apply([&](auto&... a) { return (static_cast<C&>(*servant).*fn)(a...); }, args);
      TqxWire<std::decay_t<R>>::Write(BeginReply(), result);
    }
    SendReply();
  }
};

}  // namespace zek
