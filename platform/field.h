// TField: one column of a dataset's current record, read and written through
// the dataset (TDataSet::GetFieldData / SetFieldData) in the field's native
// buffer form, and converted to and from text, numbers, Booleans, date-times
// and variants. One class serves every TFieldType.
//
// Native buffer form (DataSize() bytes, what GetFieldData fills and
// SetFieldData reads):
//   ftString, ftWideString  UTF-8 text, NUL-terminated; 4 * Size() + 1 bytes
//   ftSmallint              int16      ftInteger  int32     ftLargeint  int64
//   ftBoolean               int16, -1 true, 0 false
//   ftFloat, ftCurrency     double
//   ftDate                  int32 day number, 0001-01-01 being day 1
//   ftTime                  int32 milliseconds since midnight
//   ftDateTime              double milliseconds since 0001-01-01 00:00
//   ftBlob, ftMemo          no bytes: their contents go through blob streams
// Host-order integers and doubles (the buffer never leaves the process).
//
// A field belongs to its dataset (TDataSet::Fields owns it). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/db_types.h"
#include "platform/spare_blocks.h"
#include "platform/variant.h"

namespace platform {

class TDataSet;

// The native forms of dates and times (see above) and TDateTime.
std::int32_t DateTimeToDateNumber(TDateTime value);
TDateTime DateNumberToDateTime(std::int32_t days);
std::int32_t DateTimeToTimeNumber(TDateTime value);
double DateTimeToNativeDateTime(TDateTime value);
TDateTime NativeDateTimeToDateTime(double msecs);

// A field's value as TDataSet::ReadPlainValues reads it: `has` false when
// the field has none; the member of the field's kind holds it otherwise.
//
// A text (ftString, ftWideString) is a view, valid until the next read into
// the value or until its dataset moves or changes the record: a dataset whose
// record holds the text as it reads views the record's bytes (no copy of
// each text of every row), any other writes it into `decoded` and views that.
// A copy views its own `decoded` where the original viewed the original's.
struct TPlainValue {
  bool has = false;
  std::int64_t whole = 0;  // ftSmallint, ftInteger, ftLargeint
  double number = 0;       // ftFloat, ftCurrency
  std::string_view text;
  std::string decoded;  // its memory kept between rows

  TPlainValue() = default;
  TPlainValue(const TPlainValue& other)
      : has(other.has), whole(other.whole), number(other.number), decoded(other.decoded) {
    text = other.views_decoded() ? std::string_view(decoded) : other.text;
  }
  TPlainValue& operator=(const TPlainValue& other) {
    if (this == &other) return *this;
    has = other.has;
    whole = other.whole;
    number = other.number;
    decoded = other.decoded;
    text = other.views_decoded() ? std::string_view(decoded) : other.text;
    return *this;
  }
  // The text written into `decoded`, and viewed.
  void set_decoded(std::string_view value) {
    decoded.assign(value);
    text = decoded;
  }
  bool views_decoded() const { return text.data() == decoded.data() && text.size() == decoded.size(); }
};

// Where a dataset that reads its records' bytes takes a field's value from
// (TDataSet::ReadPlainValues), decided at the field's first read under a
// layout of the dataset's records and kept with the field: each reader of a
// scan reads the same fields through arrays of its own. `layout` names the
// layout it was decided under (0: none); `kind` is the dataset's own.
struct TPlainPlace {
  std::uint64_t layout = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::uint8_t kind = 0;
};

// A query makes its fields at every open: from blocks the last query on the
// thread gave back.
class TField : public MadeFromSpareBlocks {
 public:
  using TFieldNotifyEvent = std::function<void(TField& Sender)>;
  // Sets `Text` to the text to show (DisplayText true) or to edit.
  using TFieldGetTextEvent =
      std::function<void(TField& Sender, std::string& Text, bool DisplayText)>;
  using TFieldSetTextEvent = std::function<void(TField& Sender, const std::string& Text)>;

  // `field_no` is the 1-based number of the column in the dataset's field
  // definitions. REQUIRES: dataset outlives the field.
  TField(TDataSet& dataset, std::string field_name, TFieldType data_type, int size, int field_no);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet& DataSet() const { return *dataset_; }
  const std::string& FieldName() const { return field_name_; }
  TFieldType DataType() const { return data_type_; }
  int FieldNo() const { return field_no_; }
  // Position in the dataset's field list, 0-based.
  int Index() const;

  // Characters for the string kinds; 0 for the others.
  int Size() const { return size_; }
  // Throws EDatabaseError "Cannot perform this operation on an open dataset"
  // while the dataset is open.
  void SetSize(int size);
  size_t DataSize() const;

  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  // The label shown for the field: DisplayLabel when set, else FieldName.
  const std::string& DisplayLabel() const {
    return display_label_.empty() ? field_name_ : display_label_;
  }
  void SetDisplayLabel(std::string value) { display_label_ = std::move(value); }
  const std::string& DisplayName() const { return DisplayLabel(); }
  // FormatFloat format of numeric fields, FormatDateTime format of date and
  // time fields; empty for the default form.
  const std::string& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(std::string value) { display_format_ = std::move(value); }
  // Where the value comes from (a table and column); only carried.
  const std::string& Origin() const { return origin_; }
  void SetOrigin(std::string value) { origin_ = std::move(value); }

  bool IsBlob() const { return IsBlobFieldType(data_type_); }

  // --- The value of the field in the dataset's current buffer ---
  // The read calls throw what the dataset's GetFieldData throws. A null value
  // reads as "", 0, false and 0.0. Conversions a type does not support throw
  // EDatabaseError "Cannot access field '%s' as type %s".
  bool IsNull() const;
  std::string AsString() const;
  std::int64_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  // AsString, AsInteger and AsFloat and IsNull in one read of the value
  // (a scan's comparisons ask for both on every row): false for a null
  // value, `out` then holding nothing of use.
  // Inline for a field read in its own kind (defined in dataset.h, after
  // the dataset): a scan reads every field of every record.
  inline bool ReadAsString(std::string& out) const;
  inline bool ReadAsInteger(std::int64_t& out) const;
  inline bool ReadAsFloat(double& out) const;
  // Null, the text (blob bytes for the blob kinds), an int64, a double, a
  // Boolean or a date-time.
  Variant AsVariant() const;

  // The write calls require the dataset in an edit state (the dataset's
  // SetFieldData throws "Dataset not in edit or insert mode" otherwise) and
  // throw EConvertError for text that is not a value of the type, and
  // EDatabaseError "%s is not a valid value for field '%s'. The allowed range
  // is %d to %d" for integers the field cannot hold. Empty text, like a null
  // variant, clears a field that is not of a string kind. Text longer than
  // Size() characters is cut.
  void SetAsString(std::string_view value);
  void SetAsInteger(std::int64_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  void SetAsDateTime(TDateTime value);
  void SetAsVariant(const Variant& value);
  void Clear();
  // OnSetText when set, else SetAsString.
  void SetText(const std::string& value);
  // Copies the value of `source` (null included), converting by type; blob
  // contents are copied as bytes.
  void Assign(const TField& source);

  // The text a grid shows: OnGetText when set; else DisplayFormat applied to
  // numbers and date-times, currency in the currency format, a Boolean as
  // "True"/"False", a blob as "(BLOB)" (lower case when null), other values
  // as AsString.
  std::string DisplayText() const;

  // --- Raw access for datasets and the conversions above ---
  // Effect: asks the dataset for the value; `buffer` (DataSize() bytes, or
  // nullptr to only test for a value) receives the native form. Returns
  // whether the field has a value. While Validate runs, returns the value
  // being validated. Inline (defined in dataset.h, after the dataset): a
  // scan asks it for every field of every record.
  inline bool GetData(void* buffer) const;
  // Validate runs on this field: its reads give the value being validated.
  bool Validating() const { return validating_ != nullptr || validating_null_; }
  // The place the field's dataset keeps for its reads of this field.
  TPlainPlace& PlainPlace() const { return plain_place_; }
  // Effect: hands the native form (nullptr: no value) to the dataset.
  void SetData(const void* buffer);
  // Runs OnValidate with `buffer` as the field's value for the duration.
  void Validate(const void* buffer);
  // Runs OnChange.
  void Change();

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 private:
  // GetData while Validate runs.
  bool validating_data(void* buffer) const;
  friend class TDataSet;  // binds field numbers
  [[noreturn]] void access_error(const char* type_name) const;
  // The value in its native kind (text, whole number, double; date kinds as
  // TDateTime); false without a value.
  bool read_text(std::string& out) const;
  // ReadAsString, ReadAsInteger and ReadAsFloat of every kind.
  bool read_any_as_string(std::string& out) const;
  bool read_any_as_integer(std::int64_t& out) const;
  bool read_any_as_float(double& out) const;
  // A whole-number field (ftSmallint, ftInteger, ftLargeint) read in its
  // own kind: 1 with its value in `out`, 0 without a value (`out` left as
  // it was), -1 for a field of another kind.
  int read_own_whole(std::int64_t& out) const;
  // read_text through the native form (GetData).
  bool read_native_text(std::string& out) const;
  bool read_whole(std::int64_t& out) const;
  bool read_double(double& out) const;
  static constexpr size_t kStackText = 1024;
  void set_text(std::string_view value);
  void set_whole(std::int64_t value);
  void set_float(double value);
  std::string blob_contents() const;
  void set_blob_contents(std::string_view bytes);

  TDataSet* dataset_;
  std::string field_name_;
  TFieldType data_type_;
  int size_;
  int field_no_;
  bool required_ = false;
  bool read_only_ = false;
  std::string display_label_;
  std::string display_format_;
  std::string origin_;
  const void* validating_ = nullptr;
  bool validating_null_ = false;
  mutable TPlainPlace plain_place_;
};

}  // namespace platform

namespace platform {

// The fields of a dataset, in order; owns them.
class TFields {
 public:
  int Count() const { return static_cast<int>(fields_.size()); }
  // REQUIRES: 0 <= index < Count().
  TField& operator[](int index) const { return *fields_[static_cast<size_t>(index)]; }
  // The first field of that name, letter case ignored; nullptr when none.
  TField* FindField(std::string_view name) const;
  // Throws EDatabaseError "Field '%s' not found".
  TField& FieldByName(std::string_view name) const;
  // Returns the added field.
  TField& Add(std::unique_ptr<TField> field);
  int IndexOf(const TField* field) const;
  void Clear() { fields_.clear(); }
  // Room for `count` fields in all, made at once.
  void Reserve(int count) { fields_.reserve(static_cast<size_t>(count)); }

 private:
  // A query makes its fields at every open.
  std::vector<std::unique_ptr<TField>, SpareAllocator<std::unique_ptr<TField>>> fields_;
};

}  // namespace platform
