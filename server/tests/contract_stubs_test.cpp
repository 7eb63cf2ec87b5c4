// Every stub the server registers serves exactly its contract's methods, under the
// contract's interface name, so a proxy and its servant can never disagree on a name.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zek/contracts/ZEKContracts.h"
#include "zek/foundation/qxText.h"
#include "zek/testing/test_server.h"

namespace zek {
namespace {

using zek::testing::TZEKTestServer;

// Interface name -> wire method names of every contract.
template <typename... C> std::map<std::string, std::vector<std::string>> ContractMethods(TZEKContractList<C...>) {
  return {{C::kInterfaceName, qxContractMethodNames<C>()}...};
}

// What is wrong between a contract's method list and a stub's table; empty when they agree.
std::vector<std::string> Mismatches(const std::vector<std::string>& contract, const std::vector<std::string>& stub) {
  std::vector<std::string> out;
  for (const auto& name : contract)
    if (std::count(stub.begin(), stub.end(), name) != 1) out.push_back("stub lacks or repeats " + name);
  for (const auto& name : stub)
    if (std::count(contract.begin(), contract.end(), name) != 1) out.push_back("contract lacks or repeats " + name);
  return out;
}

std::vector<std::string> StubMethods(const TqxORBMetaInfo& info) {
  std::unique_ptr<TqxORBStub> stub = info.stubClass();
  return stub->MethodNames();
}

TEST(ContractStubs, EveryRegisteredStubServesItsContract) {
  TZEKTestServer server;  // registers the server's stubs
  const auto contracts = ContractMethods(TZEKAllContracts{});

  TqxORBMetaList& registry = qxORBMetaList();
  std::set<std::string> served;
  ASSERT_GT(registry.Count(), 0u);
  for (size_t i = 0; i < registry.Count(); ++i) {
    const TqxORBMetaInfo& info = registry.Item(i);
    SCOPED_TRACE(info.interfaceName);
    auto contract = contracts.find(info.interfaceName);
    ASSERT_NE(contract, contracts.end()) << "a stub without a contract";
    EXPECT_EQ(Mismatches(contract->second, StubMethods(info)), std::vector<std::string>{});
    served.insert(info.interfaceName);
  }
  for (const auto& [name, methods] : contracts) {
    EXPECT_TRUE(served.count(name)) << "the server serves no " << name;
    EXPECT_FALSE(methods.empty()) << name;
  }
}

TEST(ContractStubs, InterfaceNamesDifferInEveryLetterCase) {
  // The registry finds names in any ASCII letter case: two contracts must not collide.
  const auto contracts = ContractMethods(TZEKAllContracts{});
  for (auto a = contracts.begin(); a != contracts.end(); ++a)
    for (auto b = std::next(a); b != contracts.end(); ++b) EXPECT_FALSE(SameTextAscii(a->first, b->first)) << a->first;
}

// A stub written by hand, as they were before contracts: the check must see its slip.
class TMisspeltPipe2Stub : public TqxTypedStub<TqxContractServant<IDBPipe2>> {
protected:
  const MethodTable& Table() const override {
    static const MethodTable table = [] {
      MethodTable t;
      ContractMethod(t, TqxMethod<&IDBPipe2::ExecSQL>{"ExecSql"});
      return t;
    }();
    return table;
  }
};

TEST(ContractStubs, TheCheckSeesAStubThatDisagrees) {
  const std::vector<std::string> contract = qxContractMethodNames<IDBPipe2>();
  EXPECT_EQ(contract, (std::vector<std::string>{"ExecSQL"}));
  EXPECT_EQ(Mismatches(contract, TMisspeltPipe2Stub().MethodNames()),
            (std::vector<std::string>{"stub lacks or repeats ExecSQL", "contract lacks or repeats ExecSql"}));
  EXPECT_EQ(Mismatches(contract, {"ExecSQL", "ExecSQL"}), std::vector<std::string>{"stub lacks or repeats ExecSQL"});
  EXPECT_EQ(Mismatches(contract, TqxContractStub<IDBPipe2>().MethodNames()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zek
