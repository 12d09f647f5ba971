/*
 * Every expression that compiles is kept in a map under its text, and each evaluation fetches its
 * handler there, so building many keys parses an expression just once. Evaluation reads whatever
 * record buffer the table points to: for the old image that pointer is swapped during the call,
 * and for another record the table lends a copy. The old image may be asked for only after
 * has_old_image has returned true.
 */
#include "engine/index/gs_index_dbf_link.h"

#include <cstring>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_errors.h"

namespace engine {

namespace {

// The key expressions' string width while they are compiled.
constexpr int32_t kKeyStringWidth = 10;

}  // namespace

// Returns null for text that does not parse and keeps nothing for it, so a later call compiles it
// again.
TgsExpHandler* GSindexDBFLink::handler(const std::string& expr) {
  auto it = handlers_.find(expr);
  if (it != handlers_.end()) return it->second.get();
  TgsExpUserLink* link = table_->DBFExpLink.get();
  const int32_t width = link ? link->DefaultStrSize() : 0;
  // The width is a setting of the table's link, not of this expression, so the old value is put
  // back after success and after a parse error alike.
  if (link) link->SetDefaultStrSize(kKeyStringWidth);
  std::unique_ptr<TgsExpHandler> compiled;
  try {
    compiled = std::make_unique<TgsExpHandler>(link, expr, table_->dAlias);
  } catch (const ECorvaneExpression&) {
    if (link) link->SetDefaultStrSize(width);
    return nullptr;
  }
  if (link) link->SetDefaultStrSize(width);
  return handlers_.emplace(expr, std::move(compiled)).first->second.get();
}

bool GSindexDBFLink::expression_valid(const std::string& expr) {
  if (expr.empty() || !handler(expr)) return false;
  // A name the table does not know is found only when the expression runs.
  TgsVariant probe;
  try {
    return evaluate(expr, false, probe);
  } catch (const ECorvaneExpression&) {
    return false;
  } catch (const ECorvaneError&) {
    return false;
  }
}

bool GSindexDBFLink::evaluate(const std::string& expr, bool old_image, TgsVariant& out) {
  TgsExpHandler* h = handler(expr);
  if (!h) return false;
  if (!old_image) {
    h->ExpressionAsVariant(out);
    return h->ResultType() != rtUnknown;
  }
  // The fields read CurRecord: point it at the old image meanwhile.
  char* current = table_->CurRecord;
  table_->CurRecord = table_->OrigRec.data();
  try {
    h->ExpressionAsVariant(out);
  } catch (...) {
    // Without this the table would go on reading the old image as its current record.
    table_->CurRecord = current;
    throw;
  }
  table_->CurRecord = current;
  return h->ResultType() != rtUnknown;
}

bool GSindexDBFLink::evaluate_record(const std::string& expr, int32_t recno, TgsVariant& out) {
  bool ok = false;
  table_->with_record_copy(recno, [&] { ok = evaluate(expr, false, out); });
  return ok;
}

bool GSindexDBFLink::has_old_image() {
  // The image counts only while it belongs to the record the table is on.
  return table_->OrigRecNumber == table_->RecNumber && !table_->OrigRec.empty();
}

bool GSindexDBFLink::record_modified() {
  // Reads RecLen bytes of the image, so one must be held.
  return std::memcmp(table_->CurRecord, table_->OrigRec.data(),
                     static_cast<size_t>(table_->RecLen)) != 0;
}

bool GSindexDBFLink::field_width(const std::string& name, int32_t& width, int32_t& decimals) {
  const int n = table_->gsFieldNo(name);
  if (n <= 0) return false;
  width = table_->gsFieldLength(n);
  decimals = table_->gsFieldDecimals(n);
  return true;
}

std::string GSindexDBFLink::input_password() const {
  return table_->gsvIsEncrypted ? table_->gsvPasswordIn : std::string();
}

std::string GSindexDBFLink::output_password() const {
  return table_->gsvIsEncrypted ? table_->gsvPasswordOut : std::string();
}

void GSindexDBFLink::set_index_flag() {
  table_->IndexFlag = kFlagProductionIndex;
  table_->WithIndex = true;
  table_->dStatus = Updated;  // the header write only happens for a changed table
  table_->gsHdrWrite(true);
}

}  // namespace engine
