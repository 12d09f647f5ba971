/*
 * Converts the value of a result set's current row to the type a caller asks for, and back. A
 * column stores no value itself: getters fetch the row's bytes from the result set and decode them
 * at FBufferOffset, while setters convert first and then write into the row the result set offers
 * for editing. The typed accessors of TqdField throw, so a kind overrides just the conversions it
 * supports. TqdFields creates the columns, the first few inside its own storage, and keeps their
 * numbers in step with their order.
 */
#include "sql/results/qdfields.h"

#include <algorithm>
#include <new>

#include "platform/delphi_format.h"
#include "platform/utf8_chars.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/results/qdresultset.h"
#include "sql/results/qdrow_image.h"
#include "sql/results/qdvalue_text.h"

namespace sql {
namespace {

// Being noreturn, it lets the accessors below that have a result type end in this call without a
// return statement.
[[noreturn]] void cannot(const char* message) { throw EQandorError(message); }

}  // namespace

// ----------------------------------------------------------------- TqdField

TqdField::TqdField(TqdFields* Fields, int FieldNo, TExprType DataType)
    : FFields(Fields), FDataType(DataType), FFieldNo(FieldNo) {}

int TqdField::ColWidth() const { return std::max(FDataSize, longest_text_); }

bool TqdField::row(std::string_view& image) const {
  return FFields->ResultSet()->current_row(image);
}

bool TqdField::IsNull() const { return FFields->ResultSet()->IsFieldNull(*this); }

// An absent row gives an empty view, just like a stored empty text; callers that must tell them
// apart ask IsNull first.
std::string_view TqdField::text() const {
  std::string_view image;
  return row(image) ? row_image::text_at(image, FBufferOffset) : std::string_view();
}

double TqdField::float_value() const {
  std::string_view image;
  return row(image) ? row_image::float_at(image, FBufferOffset) : 0.0;
}

std::int64_t TqdField::integer_value() const {
  std::string_view image;
  return row(image) ? row_image::integer_at(image, FBufferOffset) : 0;
}

bool TqdField::boolean_value() const {
  std::string_view image;
  return row(image) && row_image::boolean_at(image, FBufferOffset);
}

// A UTF-8 text never has more characters than bytes, so NoteText compares bytes first and the
// slower count runs only here. With a longest of 5, a text of 6 bytes but 3 characters is counted
// and changes nothing. The maximum does not fall when a text is overwritten.
void TqdField::note_longer_text(std::string_view value) {
  longest_text_ = std::max(longest_text_, static_cast<int>(platform::utf8_length(value)));
}

// Without a row to edit, PutText is not reached, so longest_text_ stays as it was too.
void TqdField::store_text(std::string_view value) {
  if (std::string* image = FFields->ResultSet()->editable_row()) PutText(*image, value);
}

void TqdField::store_float(double value) {
  if (std::string* image = FFields->ResultSet()->editable_row()) PutFloat(*image, value);
}

void TqdField::store_integer(std::int64_t value) {
  if (std::string* image = FFields->ResultSet()->editable_row()) PutInteger(*image, value);
}

void TqdField::store_boolean(bool value) {
  if (std::string* image = FFields->ResultSet()->editable_row()) PutBoolean(*image, value);
}

platform::Variant TqdField::AsVariant() const { cannot("Cannot read field as string"); }

// Null is dealt with here once, so the set_variant of each kind converts real values only.
void TqdField::SetAsVariant(const platform::Variant& value) {
  if (value.IsNull()) return Clear();
  set_variant(value);
}

std::string TqdField::Asstring() const { cannot("Cannot read field as string"); }
void TqdField::SetAsstring(const std::string&) { cannot("Cannot assign field as string"); }
double TqdField::AsFloat() const { cannot("Cannot read field as float"); }
void TqdField::SetAsFloat(double) { cannot("Cannot assign field as float"); }
std::int64_t TqdField::AsInteger() const { cannot("Cannot read field as integer"); }
void TqdField::SetAsInteger(std::int64_t) { cannot("Cannot assign field as integer"); }
bool TqdField::AsBoolean() const { cannot("Cannot read field as boolean"); }
void TqdField::SetAsBoolean(bool) { cannot("Cannot assign field as boolean"); }

void TqdField::Clear() { FFields->ResultSet()->SetFieldNull(*this); }

// ------------------------------------------------------------------- text

platform::Variant TqdStringField::AsVariant() const {
  if (IsNull()) return {};
  return std::string(text());
}

std::string TqdStringField::Asstring() const { return std::string(text()); }

void TqdStringField::SetAsstring(const std::string& value) { store_text(value); }

// NULL has to be caught first: its text is empty, and the empty text is no number.
double TqdStringField::AsFloat() const { return IsNull() ? 0.0 : platform::StrToFloat(text()); }

void TqdStringField::SetAsFloat(double value) { store_text(platform::FloatToStr(value)); }

std::int64_t TqdStringField::AsInteger() const {
  return IsNull() ? 0 : platform::StrToInt64(text());
}

void TqdStringField::SetAsInteger(std::int64_t value) { store_text(platform::IntToStr(value)); }

bool TqdStringField::AsBoolean() const {
  const std::string_view value = text();
  // Needed before front(), which is undefined on an empty view. After it only the first byte
  // counts: "Yes" and "Tuesday" are true, "1" and " true" are false.
  if (value.empty()) return false;
  const char first = value.front();
  return first == 'T' || first == 't' || first == 'Y' || first == 'y';
}

void TqdStringField::SetAsBoolean(bool value) { store_text(value ? "T" : "F"); }

// ------------------------------------------------------------------ float

platform::Variant TqdFloatField::AsVariant() const {
  if (IsNull()) return {};
  return float_value();
}

std::string TqdFloatField::Asstring() const {
  return IsNull() ? std::string() : platform::FloatToStr(float_value());
}

void TqdFloatField::SetAsstring(const std::string& value) {
  // TqdIntegerField has no such step: there the empty text goes to integer_from_text like any
  // other.
  if (value.empty()) return Clear();
  store_float(float_from_text(value));
}

double TqdFloatField::AsFloat() const { return float_value(); }

void TqdFloatField::SetAsFloat(double value) { store_float(value); }

std::int64_t TqdFloatField::AsInteger() const {
  // The Variant rounds where a cast would cut: 3.5 gives 4, not 3, and 2.5 gives 2.
  return IsNull() ? 0 : platform::Variant(float_value()).AsInt64();
}

// A double holds every integer exactly only up to 2^53; beyond that the nearest double is stored.
void TqdFloatField::SetAsInteger(std::int64_t value) { store_float(static_cast<double>(value)); }

// ---------------------------------------------------------------- integer

platform::Variant TqdIntegerField::AsVariant() const {
  if (IsNull()) return {};
  return integer_value();
}

std::string TqdIntegerField::Asstring() const {
  return IsNull() ? std::string() : platform::IntToStr(integer_value());
}

void TqdIntegerField::SetAsstring(const std::string& value) {
  // The text is converted before store_integer looks for a row, so a bad text throws even without
  // a current row.
  store_integer(integer_from_text(value));
}

double TqdIntegerField::AsFloat() const { return static_cast<double>(integer_value()); }

void TqdIntegerField::SetAsFloat(double value) {
  store_integer(platform::Variant(value).AsInt64());
}

std::int64_t TqdIntegerField::AsInteger() const { return integer_value(); }

void TqdIntegerField::SetAsInteger(std::int64_t value) { store_integer(value); }

// ---------------------------------------------------------------- boolean

platform::Variant TqdBooleanField::AsVariant() const {
  if (IsNull()) return {};
  return boolean_value();
}

std::string TqdBooleanField::Asstring() const {
  // Without this test an absent row would read as "F", like a stored False.
  if (IsNull()) return {};
  return boolean_value() ? "T" : "F";
}

void TqdBooleanField::SetAsstring(const std::string& value) {
  store_boolean(boolean_from_text_or_throw(value));
}

bool TqdBooleanField::AsBoolean() const { return boolean_value(); }

void TqdBooleanField::SetAsBoolean(bool value) { store_boolean(value); }

// ---------------------------------------------------------------- TqdFields

void TqdFields::DropField::operator()(TqdField* field) const noexcept {
  // A column in room_ was never allocated by itself, so only its destructor runs; delete would
  // hand the allocator memory it did not give out.
  if (in_room) {
    field->~TqdField();
  } else {
    delete field;
  }
}

template <class Field>
std::unique_ptr<TqdField, TqdFields::DropField> TqdFields::make(int number) {
  // Places in room_ are sizeof(TqdField) apart, so a kind with data members of its own would run
  // into the next place.
  static_assert(sizeof(Field) == sizeof(TqdField) && alignof(Field) == alignof(TqdField),
                "every kind of column fits a place of the room");
  // room_used_ counts places handed out, not living columns: after four Adds and one Delete, the
  // next column still goes to the heap.
  if (room_used_ == kColumnsInRoom) {
    return std::unique_ptr<TqdField, DropField>(new Field(this, number));
  }
  void* place = room_ + static_cast<std::size_t>(room_used_) * sizeof(TqdField);
  std::unique_ptr<TqdField, DropField> field(new (place) Field(this, number), DropField{true});
  // Counted only once the constructor has succeeded, so a throw leaves the place free.
  ++room_used_;
  return field;
}

TqdField* TqdFields::Add(TExprType DataType) {
  const int number = Count() + 1;
  std::unique_ptr<TqdField, DropField> field;
  switch (DataType) {
    case TExprType::ttString:
      field = make<TqdStringField>(number);
      break;
    case TExprType::ttFloat:
      field = make<TqdFloatField>(number);
      break;
    case TExprType::ttInteger:
      field = make<TqdIntegerField>(number);
      break;
    case TExprType::ttBoolean:
      field = make<TqdBooleanField>(number);
      break;
  }
  FItems.push_back(std::move(field));
  // FItems holds pointers, so its growth does not move the columns; the address returned holds
  // until Delete or Clear removes the column.
  return FItems.back().get();
}

TqdField* TqdFields::FindField(std::string_view FieldName) const {
  for (const auto& field : FItems) {
    if (equals_ignore_case(field->FieldName(), FieldName)) return field.get();
  }
  // A second pass, so that a name on a later column wins over an alias on an earlier one: with
  // column 1 aliased "Total" and column 2 named "Total", "TOTAL" finds column 2.
  for (const auto& field : FItems) {
    if (equals_ignore_case(field->Alias(), FieldName)) return field.get();
  }
  return nullptr;
}

TqdField* TqdFields::Items(int Index) const {
  if (Index < 0 || Index >= Count()) {
    throw platform::Exception(
        platform::Format("List index out of bounds (%d)", {std::int64_t{Index}}));
  }
  return FItems[static_cast<std::size_t>(Index)].get();
}

void TqdFields::Delete(int Index) {
  // Called for its range check alone, as erase outside the list is undefined. Deleting index 1 of
  // four columns leaves the numbers 1, 3, 4, which the loop turns into 1, 2, 3.
  Items(Index);
  FItems.erase(FItems.begin() + Index);
  for (int i = Index; i < Count(); ++i) FItems[static_cast<std::size_t>(i)]->FFieldNo = i + 1;
}

}  // namespace sql
