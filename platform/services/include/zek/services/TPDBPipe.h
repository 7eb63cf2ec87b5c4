/*
 * Lets callers use the data pipe contract through ordinary typed methods. Every override forwards
 * its arguments in order to the inherited Call, and the contract's method pointer, given as
 * template argument, selects the method. The proxy adds no state, checks or conversions of its
 * own.
 */
#pragma once
// The data pipe's proxy: one Call per method of the contract.
#include <cstdint>
#include <string>

#include "zek/contracts/ITPDBPipe.h"

namespace zek {

// Overriding ties the signatures to the contract: if a parameter type changes there, this class
// stops compiling until it is changed too.
class TTPDBPipe_proxy : public TqxContractProxy<ITPDBPipe> {
public:
  using TqxContractProxy::TqxContractProxy;

  TqxVariant GetData(const std::string& context, const std::string& query) override {
    return Call<&ITPDBPipe::GetData>(context, query);
  }
  TqxVariant SetData(const std::string& context, const TqxVariant& delta, const std::string& tableName) override {
    return Call<&ITPDBPipe::SetData>(context, delta, tableName);
  }
  std::string InsertData(const std::string& a, const std::string& b, const std::string& c) override {
    return Call<&ITPDBPipe::InsertData>(a, b, c);
  }
  // Takes the same types as InsertData, so only the method pointer tells the two calls apart. A
  // wrong pointer would still compile.
  std::string InsertData2(const std::string& a, const std::string& b, const std::string& c) override {
    return Call<&ITPDBPipe::InsertData2>(a, b, c);
  }
  // Neighbouring strings share one type, so the compiler does not notice two that are swapped. The
  // order must stay the contract's.
  std::string InsertData3(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                          int32_t n, bool flag, const std::string& e) override {
    return Call<&ITPDBPipe::InsertData3>(a, b, c, d, n, flag, e);
  }
  std::string InsertData4(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                          int32_t n, bool flag, const std::string& e) override {
    return Call<&ITPDBPipe::InsertData4>(a, b, c, d, n, flag, e);
  }
  TqxVariant GetMasterDetailData(const std::string& context, const std::string& masterQuery,
                                 const std::string& detailQuery, const std::string& detailFieldName) override {
    return Call<&ITPDBPipe::GetMasterDetailData>(context, masterQuery, detailQuery, detailFieldName);
  }
  std::string GeneratePKID(const std::string& a, const std::string& b, int32_t n) override {
    return Call<&ITPDBPipe::GeneratePKID>(a, b, n);
  }
};

// The class callers create on a broker client.
class TTPDBPipe : public TTPDBPipe_proxy {
public:
  using TTPDBPipe_proxy::TTPDBPipe_proxy;
};

}  // namespace zek
