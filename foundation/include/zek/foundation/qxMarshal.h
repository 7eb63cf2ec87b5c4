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
//   std::optional<std::string> -> a String, or nothing at all; only as the last argument
//                                 (a caller of an earlier edition sends one text fewer)
//
// A service contract (contracts/) is an interface with its name and one method list:
//
//   class IFoo {
//   public:
//     static constexpr const char* kInterfaceName = "IFoo";
//     virtual ~IFoo() = default;
//     virtual int32_t Bar(const std::string& s) = 0;
//     static constexpr auto Methods() { return std::tuple{TqxMethod<&IFoo::Bar>{"Bar"}}; }
//   };
//
// The proxy derives from TqxContractProxy<IFoo> and writes one line per method,
// `return Call<&IFoo::Bar>(s);`; the server registers TqxContractStub<IFoo>, whose table
// is the method list, and derives its servant from TqxContractServant<IFoo>.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <optional>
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
  explicit operator TqxVariant() const { return value; }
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
  static void Write(TqxDataBuffer& b, const std::string& v) {
    if (IsAsciiText(v)) {
      b.WriteString(v);  // the same bytes in both: no converted copy
    } else {
      b.WriteString(Utf8ToCp936(v));
    }
  }
  static std::string Read(TqxDataBuffer& b) { return TakeCp936AsUtf8(b.ReadString()); }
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
    if (v.TakeBytes(p.bytes)) p.isNull = false;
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
    return {TqxVariant::ByteArray(std::move(bytes))};
  }
};

// A trailing text that older callers leave out: absent when the request ends before it.
template <> struct TqxWire<std::optional<std::string>> {
  static void Write(TqxDataBuffer& b, const std::optional<std::string>& v) {
    if (v) TqxWire<std::string>::Write(b, *v);
  }
  static std::optional<std::string> Read(TqxDataBuffer& b) {
    if (b.Remaining() == 0) return std::nullopt;
    return TqxWire<std::string>::Read(b);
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

// ---------------------------------------------------------------- contracts

template <typename Fn> struct TqxSignature;
template <typename C, typename R, typename... A> struct TqxSignature<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Args = std::tuple<std::decay_t<A>...>;
};
template <typename R, typename... A> struct TqxSignature<R(A...)> {
  using Result = R;
  using Args = std::tuple<std::decay_t<A>...>;
};

// One method of a contract: the member function and its name on the wire. Wire, a
// function type, is given where the wire carries the method in other types than its
// C++ signature (each wire type is built from the C++ value by braces and converts back
// by static_cast).
template <auto Fn, typename Wire = void> struct TqxMethod {
  using Signature = TqxSignature<decltype(Fn)>;
  using WireSignature = std::conditional_t<std::is_void_v<Wire>, Signature, TqxSignature<Wire>>;
  static_assert(std::tuple_size_v<typename Signature::Args> == std::tuple_size_v<typename WireSignature::Args>,
                "a wire signature has the method's number of arguments");
  static constexpr auto kFunction = Fn;
  std::string_view name;
};

template <auto Fn, typename Entry> struct TqxIsMethodOf : std::false_type {};
template <auto Fn, typename Wire> struct TqxIsMethodOf<Fn, TqxMethod<Fn, Wire>> : std::true_type {};

// Position of Fn in a method list (a tuple of TqxMethod); the list's size when absent.
template <auto Fn, typename List> constexpr std::size_t qxMethodIndex() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    constexpr bool matches[] = {TqxIsMethodOf<Fn, std::tuple_element_t<I, List>>::value..., false};
    for (std::size_t i = 0; i < sizeof...(I); ++i)
      if (matches[i]) return i;
    return sizeof...(I);
  }(std::make_index_sequence<std::tuple_size_v<List>>{});
}

// The wire names of a contract's method list, in order.
template <typename Contract> std::vector<std::string> qxContractMethodNames() {
  return std::apply([](const auto&... m) { return std::vector<std::string>{std::string(m.name)...}; },
                    Contract::Methods());
}

// A C++ value in its wire type, and back.
template <typename Wire, typename T> decltype(auto) qxToWire(const T& value) {
  if constexpr (std::is_same_v<Wire, std::decay_t<T>>) {
    return (value);
  } else {
    return Wire{value};
  }
}
template <typename T, typename Wire> decltype(auto) qxFromWire(Wire& value) {
  if constexpr (std::is_same_v<T, Wire>) {
    return (value);
  } else {
    return static_cast<T>(value);
  }
}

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

  // The method Fn of a contract, named on the wire as the contract says; arguments and
  // result in its method list's wire types. A method missing from the list does not compile.
  template <auto Fn, typename... A> typename TqxSignature<decltype(Fn)>::Result Call(const A&... args) {
    using Contract = typename TqxSignature<decltype(Fn)>::Class;
    using List = decltype(Contract::Methods());
    constexpr std::size_t index = qxMethodIndex<Fn, List>();
    static_assert(index < std::tuple_size_v<List>, "the method is not in its contract's method list");
    using Entry = std::tuple_element_t<index, List>;
    using R = typename Entry::Signature::Result;
    using WireR = typename Entry::WireSignature::Result;
    using WireArgs = typename Entry::WireSignature::Args;
    static_assert(sizeof...(A) == std::tuple_size_v<WireArgs>, "the method takes another number of arguments");
    constexpr std::string_view name = std::get<index>(Contract::Methods()).name;
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> R {
      TqxDataBuffer& request = PrepareCall(Contract::kInterfaceName, name);
      (TqxWire<std::tuple_element_t<I, WireArgs>>::Write(request, qxToWire<std::tuple_element_t<I, WireArgs>>(args)),
       ...);
      SendCall();
      TqxDataBuffer& reply = ReadReply();
      if constexpr (std::is_void_v<R>) {
        FinishCall();
      } else {
        WireR result = TqxWire<WireR>::Read(reply);
        FinishCall();
        return R(qxFromWire<R>(result));
      }
    }(std::index_sequence_for<A...>{});
  }

private:
  std::string interfaceName_;
};

// The proxy base of a contract: the derived proxy implements each method by one Call.
template <typename Contract> class TqxContractProxy : public TqxTypedProxy, public Contract {
public:
  explicit TqxContractProxy(TqxORBClient* client) : TqxTypedProxy(client, Contract::kInterfaceName) {}
};

// A stub whose methods are a table of servant member functions. A derived stub builds its
// table once, from a contract's method list (TqxContractStub does it for every contract).
template <typename Servant> class TqxTypedStub : public TqxORBStub {
public:
  void Invoke(const std::string& interfaceName, const std::string& methodName) override {
    const MethodTable& table = this->Table();
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].name == methodName) {  // method names compare case-sensitively
        table[i].handler(*this, i);
        return;
      }
    }
    TqxORBStub::Invoke(interfaceName, methodName);
  }

  std::vector<std::string> MethodNames() const override {
    std::vector<std::string> names;
    for (const auto& m : this->Table()) names.push_back(m.name);
    return names;
  }

protected:
  struct Entry {
    std::string name;
    void (*handler)(TqxTypedStub&, std::size_t index);
  };
  using MethodTable = std::vector<Entry>;

  // One entry of a contract's method list, in its wire types.
  template <typename ListEntry> static void ContractMethod(MethodTable& table, const ListEntry& entry) {
    static_assert(std::is_base_of_v<typename ListEntry::Signature::Class, Servant>);
    table.push_back({std::string(entry.name),
                     [](TqxTypedStub& self, std::size_t index) { self.template HandleEntry<ListEntry>(index); }});
  }

  // The derived stub's table, built once per stub class.
  virtual const MethodTable& Table() const = 0;

private:
  // Texts up to this size keep their room for the method's next call.
  static constexpr std::size_t kKeptTextRoom = 4096;

  // The arguments of the method at a place of the table, kept with the stub: a connection
  // keeps its stub, and the room of its texts serves the next call.
  template <typename WireArgs> WireArgs& KeptArguments(std::size_t index) {
    if (keptArguments_.size() <= index) keptArguments_.resize(index + 1);
    std::shared_ptr<void>& kept = keptArguments_[index];
    if (!kept) kept = std::make_shared<WireArgs>();
    return *static_cast<WireArgs*>(kept.get());
  }
  template <typename T> static void ReadArgument(TqxDataBuffer& b, T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
      b.ReadStringInto(value);
      if (!IsAsciiText(value)) value = Cp936ToUtf8(value);
    } else {
      value = TqxWire<T>::Read(b);
    }
  }
  // After the call nothing of it stays but the room of small texts.
  template <typename T> static void ForgetArgument(T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (value.capacity() > kKeptTextRoom) std::string().swap(value);
    } else {
      value = T{};
    }
  }

  template <typename ListEntry> void HandleEntry(std::size_t index) {
    using Signature = typename ListEntry::Signature;
    using C = typename Signature::Class;
    using R = typename Signature::Result;
    using Args = typename Signature::Args;
    using WireR = typename ListEntry::WireSignature::Result;
    using WireArgs = typename ListEntry::WireSignature::Args;
    constexpr auto fn = ListEntry::kFunction;
    Servant& servant = this->template KeptServant<Servant>();
    WireArgs& args = KeptArguments<WireArgs>(index);
    struct TForget {
      WireArgs& args;
      ~TForget() {
        std::apply([](auto&... value) { (ForgetArgument(value), ...); }, args);
      }
    } forget{args};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (ReadArgument(RequestBuffer(), std::get<I>(args)), ...);  // in order
      FinishRequest();
      C& target = static_cast<C&>(servant);
      if constexpr (std::is_void_v<R>) {
        (target.*fn)(qxFromWire<std::tuple_element_t<I, Args>>(std::get<I>(args))...);
        BeginReply();
      } else {
        R result = (target.*fn)(qxFromWire<std::tuple_element_t<I, Args>>(std::get<I>(args))...);
        TqxWire<WireR>::Write(BeginReply(), qxToWire<WireR>(result));
      }
    }(std::make_index_sequence<std::tuple_size_v<Args>>{});
    SendReply();
  }

  std::vector<std::shared_ptr<void>> keptArguments_;  // by place in the table
};

// The servant base of a contract: a server derives its implementation from it.
template <typename Contract> class TqxContractServant : public TqxORBServant, public Contract {};

// The stub of a contract: its table is the contract's method list.
template <typename Contract> class TqxContractStub : public TqxTypedStub<TqxContractServant<Contract>> {
  using Base = TqxTypedStub<TqxContractServant<Contract>>;

public:
  // Registers the stub under the contract's interface name; called by a server at start-up.
  static void RegisterStub() {
    qxRegisterStub(Contract::kInterfaceName, [] { return std::make_unique<TqxContractStub>(); });
  }

protected:
  const typename Base::MethodTable& Table() const override {
    static const typename Base::MethodTable table = [] {
      typename Base::MethodTable t;
      std::apply([&](const auto&... entry) { (Base::ContractMethod(t, entry), ...); }, Contract::Methods());
      return t;
    }();
    return table;
  }
};

}  // namespace zek
