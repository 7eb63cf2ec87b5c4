#pragma once
// Login context of the workstation user. Its 16-line text form travels as the first
// argument of every remote call and is how the shell hands the context to a window.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zek {

// Raised when a context text cannot be read back. Its message is
// "错误的操作上下文!" CR "{" <the whole text> "}".
class EZEKContextError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using TSubOwnerList = std::vector<std::string>;

// Delimited-text form of a string list, as line 6 of the context text carries it.
// An item holding a character <= ' ', the quote or the delimiter is quoted (inner quotes
// doubled); a list of exactly one empty item is written as two quotes.
std::string FormatDelimitedText(const std::vector<std::string>& items, char delimiter = '|',
                                char quote = '"');
// Reverse of FormatDelimitedText; unquoted blanks separate items too, and a delimiter that
// ends the text adds an empty item.
std::vector<std::string> ParseDelimitedText(std::string_view text, char delimiter = '|',
                                            char quote = '"');

// Owner group and sub-owner list of a context.
class IOwnerGroupContext {
public:
  virtual std::string GetOwnerGroup() const = 0;
  virtual void SetOwnerGroup(const std::string& value) = 0;
  // The context's own list, created on first use; callers may change it but never own it.
  virtual TSubOwnerList& GetSubOwnerList() = 0;
  // Replaces the items of the context's list with copies of the given ones.
  virtual void AssignSubOwnerList(const TSubOwnerList& list) = 0;

protected:
  // The context is never freed through this interface.
  virtual ~IOwnerGroupContext() = default;
};

class TZEKContext : public IOwnerGroupContext {
public:
  TZEKContext() = default;
  TZEKContext(const TZEKContext&) = default;
  TZEKContext& operator=(const TZEKContext&) = default;
  TZEKContext(TZEKContext&&) = default;
  TZEKContext& operator=(TZEKContext&&) = default;
  ~TZEKContext() override = default;

  // 16 lines, each ended by CR LF.
  std::string AsString() const;
  // Fills the fields from a context text; ignored while loading. Throws EZEKContextError on
  // a malformed text, leaving the fields assigned before the fault with their new values.
  void SetAsString(std::string_view text);

  const std::string& LoginNodeCode() const { return loginNodeCode_; }
  void SetLoginNodeCode(std::string value) { loginNodeCode_ = std::move(value); }
  const std::string& LoginGroupCode() const { return loginGroupCode_; }
  void SetLoginGroupCode(std::string value) { loginGroupCode_ = std::move(value); }
  const std::string& LoginUserCode() const { return loginUserCode_; }
  void SetLoginUserCode(std::string value) { loginUserCode_ = std::move(value); }
  const std::string& LoginUserLevel() const { return loginUserLevel_; }
  void SetLoginUserLevel(std::string value) { loginUserLevel_ = std::move(value); }
  const std::string& LoginOwnerCode() const { return loginOwnerCode_; }
  void SetLoginOwnerCode(std::string value) { loginOwnerCode_ = std::move(value); }
  bool InDelegateModel() const { return inDelegateModel_; }
  void SetInDelegateModel(bool value) { inDelegateModel_ = value; }
  // Exact, case-sensitive comparison of the login and working node codes.
  bool InLocalModel() const { return loginNodeCode_ == workingNodeCode_; }
  const std::string& WorkingNodeCode() const { return workingNodeCode_; }
  void SetWorkingNodeCode(std::string value) { workingNodeCode_ = std::move(value); }
  const std::string& WorkingDomainCode() const { return workingDomainCode_; }
  void SetWorkingDomainCode(std::string value) { workingDomainCode_ = std::move(value); }
  const std::string& TerminalCode() const { return terminalCode_; }
  void SetTerminalCode(std::string value) { terminalCode_ = std::move(value); }
  const std::string& TerminalIdentify() const { return terminalIdentify_; }
  void SetTerminalIdentify(std::string value) { terminalIdentify_ = std::move(value); }
  const std::string& LoginUserName() const { return loginUserName_; }
  void SetLoginUserName(std::string value) { loginUserName_ = std::move(value); }
  const std::string& LoginGroupName() const { return loginGroupName_; }
  void SetLoginGroupName(std::string value) { loginGroupName_ = std::move(value); }
  std::int32_t LoginUserId() const { return loginUserId_; }
  void SetLoginUserId(std::int32_t value) { loginUserId_ = value; }
  std::int32_t LoginTerminal() const { return loginTerminal_; }
  void SetLoginTerminal(std::int32_t value) { loginTerminal_ = value; }

  // While loading from a stored form the fields come one by one, so SetAsString does nothing.
  void SetLoading(bool value) { loading_ = value; }
  bool Loading() const { return loading_; }

  // IOwnerGroupContext
  std::string GetOwnerGroup() const override { return ownerGroup_; }
  void SetOwnerGroup(const std::string& value) override;
  TSubOwnerList& GetSubOwnerList() override;
  void AssignSubOwnerList(const TSubOwnerList& list) override;

private:
  std::string loginNodeCode_;
  std::string loginGroupCode_;
  std::string loginUserCode_;
  std::string loginUserLevel_;
  std::string loginOwnerCode_;
  bool inDelegateModel_ = false;
  std::string workingNodeCode_;
  std::string workingDomainCode_;
  std::string terminalCode_;
  std::string terminalIdentify_;
  std::string loginUserName_;
  std::string loginGroupName_;
  std::int32_t loginUserId_ = 0;
  std::int32_t loginTerminal_ = 0;
  std::string ownerGroup_;
  std::optional<TSubOwnerList> subOwnerList_;
  bool loading_ = false;
};

}  // namespace zek
