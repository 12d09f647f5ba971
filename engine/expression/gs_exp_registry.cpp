// Function and variable bases, the two registries and the per-table link.
#include <algorithm>

#include "engine/base/gs_errors.h"
#include "engine/expression/gs_expression.h"
#include "engine/base/gs_locale.h"

namespace engine {

// Keeps names and their functions or variables in vectors sorted by upper-cased key, so lookups
// are binary searches and an index walks the names in order. Registration uses the same search to
// find the insertion point and refuses a key already present. Functions are held by unique_ptr,
// while one variable may stand under several keys and is counted through FReference. The per-table
// link puts a name into key form before asking its registries, because Find compares keys exactly
// as given.
bool gsIsNumericResult(TgsExpResultType type) {
  return type == rtFloat || type == rtInteger || type == rtDate || type == rtDateTime;
}

std::string_view gsResultTypeName(TgsExpResultType type) {
  switch (type) {
    case rtUnknown:
      return "Unknown";
    case rtEmpty:
      return "Empty";
    case rtAny:
      return "Any";
    case rtText:
      return "Text";
    case rtFloat:
      return "Number";
    case rtInteger:
      return "Integer";
    case rtDate:
      return "Date";
    case rtDateTime:
      return "DateTime";
    case rtBoolean:
      return "Boolean";
    case rtMemo:
      return "Memo";
    case rtPointer:
      return "Pointer";
    default:
      return "Invalid Value";
  }
}

// A function class that does not override this evaluates to no value, instead of leaving the
// caller's earlier BufVar standing.
void TgsUserDefFunction::FunctionResult(TgsExpFunction&, platform::Variant& BufVar,
                                        TgsExpResultType& ExpResult) {
  BufVar = platform::Variant();
  ExpResult = rtEmpty;
}

TgsUserDefFieldVar::TgsUserDefFieldVar(std::string_view AName, int32_t AVarLen, bool ADescendents)
    : FName(gsUpperCase(AName)), FVarLen(AVarLen), FDescendents(ADescendents) {}

// Without a ";" find gives npos and substr returns the whole name; "A;B" gives "A".
std::string TgsUserDefFieldVar::FieldVarName() const { return FName.substr(0, FName.find(';')); }

void TgsUserDefFieldVar::FieldVarResult(platform::Variant& BufVar, TgsExpResultType& ExpResult) {
  BufVar = platform::Variant();
  ExpResult = rtEmpty;
}

namespace {

template <typename Entries>
auto lower_bound_key(Entries& entries, std::string_view key) {
  // Compares keys byte by byte, the order both registries must keep for the search to work. For an
  // absent key the result is the place where it has to be inserted.
  return std::lower_bound(entries.begin(), entries.end(), key,
                          [](const auto& e, std::string_view k) { return e.first < k; });
}

}  // namespace

bool TgsFunctionReg::RegisterFunction(std::unique_ptr<TgsUserDefFunction> AFunction) {
  if (!AFunction) return true;
  std::string key = gsUpperCase(AFunction->FunctionName());
  auto at = lower_bound_key(entries_, key);
  if (at != entries_.end() && at->first == key) return false;
  // Inserting at the found place keeps the vector sorted. Later entries move up by one, so an
  // Index taken earlier may then name another function, while function pointers stay valid.
  entries_.emplace(at, std::move(key), std::move(AFunction));
  return true;
}

TgsUserDefFunction* TgsFunctionReg::Find(std::string_view upper_name) const {
  auto at = lower_bound_key(entries_, upper_name);
  return at != entries_.end() && at->first == upper_name ? at->second.get() : nullptr;
}

std::string TgsFunctionReg::FunctionName(int Index) const {
  return Index >= 0 && Index < Count() ? entries_[static_cast<size_t>(Index)].first : std::string();
}

TgsUserDefFunction* TgsFunctionReg::FunctionLink(int Index) const {
  return Index >= 0 && Index < Count() ? entries_[static_cast<size_t>(Index)].second.get()
                                       : nullptr;
}

TgsFieldVarReg::~TgsFieldVarReg() {
  for (auto& [key, var] : entries_) {
    // A variable with several keys is met several times here. Only the entry that brings its count
    // to 0 deletes it, so it is freed once.
    if (--var->FReference <= 0) delete var;
  }
}

bool TgsFieldVarReg::RegisterFieldVar(TgsUserDefFieldVar* AFieldVar) {
  if (!AFieldVar) return true;
  bool all = true;
  const std::string list = gsUpperCase(AFieldVar->FieldVarList());
  size_t start = 0;
  // After the last part start is list.size() + 1, which ends the loop: "A;B" runs with start 0 and
  // 2 and stops at 4.
  while (start <= list.size()) {
    const size_t end = std::min(list.find(';', start), list.size());
    std::string key = list.substr(start, end - start);
    start = end + 1;
    if (key.empty()) continue;
    auto at = lower_bound_key(entries_, key);
    if (at != entries_.end() && at->first == key) {
      all = false;
      continue;
    }
    entries_.emplace(at, std::move(key), AFieldVar);
    ++AFieldVar->FReference;
  }
  // The count is still 0 when the list was empty or other variables hold all its names. The
  // caller's pointer is then dangling, so it must not be used after registering without knowing
  // that a key was added.
  if (AFieldVar->FReference == 0) delete AFieldVar;
  return all;
}

TgsUserDefFieldVar* TgsFieldVarReg::Find(std::string_view upper_name) const {
  auto at = lower_bound_key(entries_, upper_name);
  return at != entries_.end() && at->first == upper_name ? at->second : nullptr;
}

std::string TgsFieldVarReg::FieldVarName(int Index) const {
  return Index >= 0 && Index < Count() ? entries_[static_cast<size_t>(Index)].first : std::string();
}

int32_t TgsFieldVarReg::FieldVarType(int Index) const {
  const auto* var = FieldVarLink(Index);
  return var ? var->FieldVarType() : 0;
}

TgsUserDefFieldVar* TgsFieldVarReg::FieldVarLink(int Index) const {
  return Index >= 0 && Index < Count() ? entries_[static_cast<size_t>(Index)].second : nullptr;
}

TgsUserDefFunction* TgsExpUserLink::FindFunction(std::string_view name) {
  return UserFunctionRegistry.Find(gsUpperCase(name));
}

TgsUserDefFieldVar* TgsExpUserLink::FindFieldVar(std::string_view name) {
  // Cut the field part (not an alias before it) to the longest field name.
  std::string key = gsUpperCase(name);
  const size_t dot = key.rfind('.');
  const size_t field_start = dot == std::string::npos ? 0 : dot + 1;
  // The qualifier stays in the key: "ORDERS.CUSTOMERNUMBER" has field_start 7 and is cut to 17
  // characters, "ORDERS.CUSTOMERNU".
  if (key.size() > field_start + 10) key.resize(field_start + 10);
  return UserFieldVarRegistry.Find(key);
}

TgsUserDefFunction* TgsExpUserLink::OnNoFunction(std::string_view name) {
  gsRaiseExpression(GSMsg::NoFunction, {name});
}

}  // namespace engine
