/*
 * Converts a dataset column between its native buffer and the types callers ask for, choosing the
 * path by a switch on the data type. Typed reads go through read_text, read_whole or read_double
 * and report a null by returning false; blob kinds use streams instead. Writes bring the input to
 * the exact native width and end in SetData, so the field itself stores no value. While Validate
 * runs, two members redirect reads to the buffer being checked. The list class at the end owns the
 * fields and finds them by name or position.
 */
#include "platform/field.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/dataset.h"
#include "platform/delphi_format.h"
#include "platform/format_settings.h"
#include "platform/number_text.h"
#include "platform/text_fold.h"
#include "platform/utf8_chars.h"

namespace platform {

namespace {

// Days from 0001-01-01 (day 1) to 1899-12-30.
constexpr std::int64_t kDateDelta = 693594;

}  // namespace

// TDateTime counts days from 1899-12-30, the native form from 0001-01-01 as day 1, so the two
// differ by a fixed shift: 1.0 (1899-12-31) becomes 693595. The time of day is dropped.
std::int32_t DateTimeToDateNumber(TDateTime value) {
  return static_cast<std::int32_t>(SplitDateTime(value).day + kDateDelta);
}

TDateTime DateNumberToDateTime(std::int32_t days) {
  return static_cast<TDateTime>(static_cast<std::int64_t>(days) - kDateDelta);
}

std::int32_t DateTimeToTimeNumber(TDateTime value) { return SplitDateTime(value).msec; }

// Scales the shifted day number to milliseconds and adds the time of day. The day is made a double
// before the multiplication, so the product is not computed in integers.
double DateTimeToNativeDateTime(TDateTime value) {
  const DayAndTime split = SplitDateTime(value);
  return static_cast<double>(split.day + kDateDelta) * kMSecsPerDay + split.msec;
}

// Undoes DateTimeToNativeDateTime. floor keeps the millisecond rest at zero or above even for a
// negative input; day 693595 plus 43,200,000 ms gives day 1 and fraction 0.5.
TDateTime NativeDateTimeToDateTime(double msecs) {
  const double days = std::floor(msecs / kMSecsPerDay);
  const double msec = msecs - days * kMSecsPerDay;
  return ComposeDateTime(days - static_cast<double>(kDateDelta), msec / kMSecsPerDay);
}

TField::TField(TDataSet& dataset, std::string field_name, TFieldType data_type, int size,
               int field_no)
    : dataset_(&dataset),
      field_name_(std::move(field_name)),
      data_type_(data_type),
      size_(IsStringFieldType(data_type) ? size : 0),
      field_no_(field_no) {}

// Searches the dataset's list by address, so the cost grows with the field count, and a field that
// is not in the list gives -1.
int TField::Index() const { return dataset_->Fields().IndexOf(this); }

// The open-dataset check comes first and applies to every kind, though for a kind without a size
// the new value is then ignored.
void TField::SetSize(int size) {
  dataset_->CheckInactive();
  if (IsStringFieldType(data_type_)) size_ = size;
}

size_t TField::DataSize() const {
  switch (data_type_) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
      // A UTF-8 character takes at most four bytes, and one byte is kept for the NUL: Size 10
      // needs 41 bytes. A negative size counts as 0.
      return static_cast<size_t>(size_ < 0 ? 0 : size_) * 4 + 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean:
      return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
      return 4;
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime:
      return 8;
    default:
      return 0;
  }
}

// Copies DataSize() bytes, so the pointer given to Validate must lead to a full native buffer of
// this field's kind. A null buffer here only asks whether there is a value.
bool TField::validating_data(void* buffer) const {
  if (validating_null_) return false;
  if (buffer != nullptr) std::memcpy(buffer, validating_, DataSize());
  return true;
}

void TField::SetData(const void* buffer) { dataset_->SetFieldData(*this, buffer); }

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // Two members are needed because a null pointer alone could mean either that no validation runs
  // or that the value being validated is null.
  validating_ = buffer;
  validating_null_ = buffer == nullptr;
  // The destructor clears the state even when the handler throws to reject the value. Otherwise
  // later reads would still go to the caller's buffer, which may be gone by then.
  struct Reset {
    TField* f;
    ~Reset() {
      f->validating_ = nullptr;
      f->validating_null_ = false;
    }
  } reset{this};
  OnValidate(*this);
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

// Declared noreturn, which is why the conversions can call it in their default branch without
// returning a value afterwards.
void TField::access_error(const char* type_name) const {
  DatabaseError("Cannot access field '" + DisplayName() + "' as type " + type_name);
}

// A null buffer makes GetData test for a value without copying it.
bool TField::IsNull() const { return !GetData(nullptr); }

std::string TField::blob_contents() const {
  // The stream call takes a non-const field even for reading, hence the cast in this const method.
  auto stream = dataset_->CreateBlobStream(const_cast<TField&>(*this), TBlobStreamMode::bmRead);
  return stream->Contents();
}

void TField::set_blob_contents(std::string_view bytes) {
  auto stream = dataset_->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  stream->Write(bytes.data(), bytes.size());
  stream->Flush();
}

bool TField::read_text(std::string& out) const {
  // During validation the text has to come from the buffer being checked, which GetData supplies.
  // The dataset's own text call is used only outside it.
  if (validating_ != nullptr || validating_null_) return read_native_text(out);
  return dataset_->GetFieldText(*this, out);
}

bool TField::read_native_text(std::string& out) const {
  const size_t size = DataSize();
  // Usual text lengths avoid a heap allocation: Size 255 needs 1021 bytes and fits the 1024-byte
  // stack buffer, while Size 256 needs 1025 and takes the string below.
  if (size <= kStackText) {
    char buffer[kStackText];
    if (!GetData(buffer)) return false;
    // The length search stops at size, so text that fills the buffer without a NUL is not read
    // past its end. Text with a NUL inside ends there.
    out.assign(buffer, strnlen(buffer, size));
    return true;
  }
  std::string buffer(size, '\0');
  if (!GetData(buffer.data())) return false;
  buffer.resize(strnlen(buffer.data(), size));
  out = std::move(buffer);
  return true;
}

// Inline into the conversions: every whole number a scan reads passes here.
[[gnu::always_inline]] inline bool TField::read_whole(std::int64_t& out) const {
  switch (data_type_) {
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean: {
      // GetData writes DataSize() bytes, so the local must have exactly the native width of the
      // kind; the value is widened only afterwards, keeping its sign (a true Boolean becomes -1).
      std::int16_t v = 0;
      if (!GetData(&v)) return false;
      out = v;
      return true;
    }
    case TFieldType::ftInteger:
    case TFieldType::ftDate:
    case TFieldType::ftTime: {
      std::int32_t v = 0;
      if (!GetData(&v)) return false;
      out = v;
      return true;
    }
    default: {  // ftLargeint
      std::int64_t v = 0;
      if (!GetData(&v)) return false;
      out = v;
      return true;
    }
  }
}

// Gives date kinds as TDateTime: a time of 43,200,000 ms reads as 0.5. Kinds not named here fall
// to read_whole, so callers must pass numeric or date kinds only.
bool TField::read_double(double& out) const {
  switch (data_type_) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
      return GetData(&out);
    }
    case TFieldType::ftDateTime: {
      double msecs = 0;
      if (!GetData(&msecs)) return false;
      out = NativeDateTimeToDateTime(msecs);
      return true;
    }
    case TFieldType::ftDate:
    case TFieldType::ftTime: {
      std::int64_t v = 0;
      if (!read_whole(v)) return false;
      out = data_type_ == TFieldType::ftDate ? DateNumberToDateTime(static_cast<std::int32_t>(v))
                                             : static_cast<double>(v) / kMSecsPerDay;
      return true;
    }
    default: {
      std::int64_t v = 0;
      if (!read_whole(v)) return false;
      out = static_cast<double>(v);
      return true;
    }
  }
}

Variant TField::AsVariant() const {
  std::int64_t whole = 0;
  double number = 0;
  switch (data_type_) {
    case TFieldType::ftString:
    case TFieldType::ftWideString: {
      std::string text;
      if (!read_text(text)) return {};
      return Variant(std::move(text));
    }
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
      // Null is tested first, because the string from blob_contents cannot tell a null blob from
      // an empty one.
      if (IsNull()) return {};
      return Variant(blob_contents());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      if (!read_whole(whole)) return {};
      return Variant(whole);
    case TFieldType::ftBoolean:
      if (!read_whole(whole)) return {};
      // A stored true is -1, but any nonzero number counts as true.
      return Variant(whole != 0);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      if (!read_double(number)) return {};
      return Variant(number);
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      if (!read_double(number)) return {};
      return Variant::FromDateTime(number);
    case TFieldType::ftUnknown:
      break;
  }
  return {};
}

std::string TField::AsString() const {
  std::string text;
  ReadAsString(text);
  return text;
}

bool TField::read_any_as_string(std::string& out) const {
  std::int64_t whole = 0;
  double number = 0;
  switch (data_type_) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
      return read_text(out);
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
      if (IsNull()) return false;
      out = blob_contents();
      return true;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      if (!read_whole(whole)) return false;
      out = IntToStr(whole);
      return true;
    case TFieldType::ftBoolean:
      if (!read_whole(whole)) return false;
      out = whole != 0 ? "True" : "False";
      return true;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      if (!read_double(number)) return false;
      out = FloatToStr(number);
      return true;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      if (!read_double(number)) return false;
      out = data_type_ == TFieldType::ftDate   ? DateToStr(number)
            : data_type_ == TFieldType::ftTime ? TimeToStr(number)
                                               : DateTimeToStr(number);
      return true;
    // An unknown kind has no text form, so a field with a value gives empty text and true, and one
    // without gives false.
    case TFieldType::ftUnknown:
      break;
  }
  if (IsNull()) return false;
  out.clear();
  return true;
}

std::int64_t TField::AsInteger() const {
  std::int64_t whole = 0;
  return ReadAsInteger(whole) ? whole : 0;
}

bool TField::read_any_as_integer(std::int64_t& out) const {
  double number = 0;
  switch (data_type_) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return read_whole(out);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      if (!read_double(number)) return false;
      // Goes through Variant for its rounding: 2.5 gives 2 and 3.5 gives 4, where a plain cast
      // would cut the fraction.
      out = Variant(number).AsInt64();  // half to even
      return true;
    case TFieldType::ftString:
    case TFieldType::ftWideString: {
      std::string text;
      if (!read_text(text)) return false;
      out = StrToInt64(text);
      return true;
    }
    default:
      // Boolean, date and blob kinds are refused before the value is read, so they throw even when
      // the field is null.
      access_error("Integer");
  }
}

double TField::AsFloat() const {
  double number = 0;
  return ReadAsFloat(number) ? number : 0.0;
}

// Unlike the integer conversion, this accepts the date kinds, since a TDateTime is itself a
// double.
bool TField::read_any_as_float(double& out) const {
  switch (data_type_) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return read_double(out);
    case TFieldType::ftString:
    case TFieldType::ftWideString: {
      std::string text;
      if (!read_text(text)) return false;
      out = StrToFloat(text);
      return true;
    }
    default:
      access_error("Float");
  }
}

bool TField::AsBoolean() const {
  std::int64_t whole = 0;
  switch (data_type_) {
    case TFieldType::ftBoolean:
      return read_whole(whole) && whole != 0;
    case TFieldType::ftString:
    case TFieldType::ftWideString: {
      std::string s;
      read_text(s);
      // Only the first character decides: "yes" and "T" give true, while "1", " true" and empty
      // text give false.
      return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
    }
    default:
      access_error("Boolean");
  }
}

TDateTime TField::AsDateTime() const {
  double number = 0;
  switch (data_type_) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return read_double(number) ? number : 0.0;
    case TFieldType::ftString:
    case TFieldType::ftWideString: {
      std::string s;
      // Empty text reads as 0.0, like a null, and is not passed to the parser.
      return read_text(s) && !s.empty() ? StrToDateTime(s) : 0.0;
    }
    default:
      access_error("DateTime");
  }
}

void TField::set_text(std::string_view value) {
  // Cuts by characters, not bytes, so a multi-byte character is not split. At four bytes each the
  // cut text fits the buffer, whose zero fill supplies the closing NUL.
  const std::string_view cut = value.substr(0, utf8_offset(value, static_cast<size_t>(size_)));
  std::string buffer(DataSize(), '\0');
  std::memcpy(buffer.data(), cut.data(), cut.size());
  SetData(buffer.data());
}

// Checks the range before narrowing, so a value is refused rather than wrapped: 40000 for
// ftSmallint lies outside -32768 to 32767 and throws. ftLargeint keeps the full int64 limits, so
// the check cannot fail for it.
void TField::set_whole(std::int64_t value) {
  std::int64_t low = std::numeric_limits<std::int64_t>::min();
  std::int64_t high = std::numeric_limits<std::int64_t>::max();
  if (data_type_ == TFieldType::ftSmallint) {
    low = std::numeric_limits<std::int16_t>::min();
    high = std::numeric_limits<std::int16_t>::max();
  } else if (data_type_ == TFieldType::ftInteger) {
    low = std::numeric_limits<std::int32_t>::min();
    high = std::numeric_limits<std::int32_t>::max();
  }
  if (value < low || value > high) {
    DatabaseError(IntToStr(value) + " is not a valid value for field '" + DisplayName() +
                  "'. The allowed range is " + IntToStr(low) + " to " + IntToStr(high));
  }
  if (data_type_ == TFieldType::ftSmallint) {
    const auto v = static_cast<std::int16_t>(value);
    SetData(&v);
  } else if (data_type_ == TFieldType::ftInteger) {
    const auto v = static_cast<std::int32_t>(value);
    SetData(&v);
  } else {
    SetData(&value);
  }
}

// Hands over eight bytes as they are, so it suits only the kinds whose native form is a plain
// double: ftFloat and ftCurrency.
void TField::set_float(double value) { SetData(&value); }

void TField::SetAsString(std::string_view value) {
  // String and blob kinds are handled before the blank test below, so that empty or blank text is
  // stored in them as it is rather than turned into a null.
  switch (data_type_) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
      return set_text(value);
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
      return set_blob_contents(value);
    default:
      break;
  }
  if (trim_blanks(value).empty()) return Clear();
  switch (data_type_) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return set_whole(StrToInt64(value));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return set_float(StrToFloat(value));
    case TFieldType::ftBoolean: {
      // A beginning of "True" or "False", letter case ignored.
      const std::string folded = fold_text(trim_blanks(value));
      // The input must be a beginning of the word, not the reverse: "t" and "TRU" are true,
      // "truex" and "yes" throw. Blank input was cleared above; an empty string would otherwise
      // match "true" here.
      if (std::string_view("true").starts_with(folded)) return SetAsBoolean(true);
      if (std::string_view("false").starts_with(folded)) return SetAsBoolean(false);
      DatabaseError("'" + std::string(value) + "' is not a valid boolean value");
    }
    case TFieldType::ftDate:
      return SetAsDateTime(StrToDate(value));
    case TFieldType::ftTime:
      return SetAsDateTime(StrToTime(value));
    case TFieldType::ftDateTime:
      return SetAsDateTime(StrToDateTime(value));
    default:
      access_error("String");
  }
}

void TField::SetAsInteger(std::int64_t value) {
  switch (data_type_) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return set_whole(value);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return set_float(static_cast<double>(value));
    case TFieldType::ftString:
    case TFieldType::ftWideString:
      return set_text(IntToStr(value));
    default:
      access_error("Integer");
  }
}

void TField::SetAsFloat(double value) {
  switch (data_type_) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      // Rounds half to even as the integer read does, so 2.5 is stored as 2; set_whole then checks
      // the range of the rounded value.
      return set_whole(Variant(value).AsInt64());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return set_float(value);
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      // The number is taken as a TDateTime, matching what AsFloat returns for these kinds.
      return SetAsDateTime(value);
    case TFieldType::ftString:
    case TFieldType::ftWideString:
      return set_text(FloatToStr(value));
    default:
      access_error("Float");
  }
}

void TField::SetAsBoolean(bool value) {
  switch (data_type_) {
    case TFieldType::ftBoolean: {
      // The native true is -1, not 1.
      const std::int16_t v = value ? -1 : 0;
      return SetData(&v);
    }
    case TFieldType::ftString:
    case TFieldType::ftWideString:
      // One letter fits even a field of Size 1, and AsBoolean reads it back by its first
      // character.
      return set_text(value ? "T" : "F");
    default:
      access_error("Boolean");
  }
}

// Stores only the part the kind can hold. For 1.5, ftDate keeps day number 693595 and loses the
// time, ftTime keeps 43,200,000 ms and loses the day, and ftDateTime keeps both.
void TField::SetAsDateTime(TDateTime value) {
  switch (data_type_) {
    case TFieldType::ftDate: {
      const std::int32_t v = DateTimeToDateNumber(value);
      return SetData(&v);
    }
    case TFieldType::ftTime: {
      const std::int32_t v = DateTimeToTimeNumber(value);
      return SetData(&v);
    }
    case TFieldType::ftDateTime: {
      const double v = DateTimeToNativeDateTime(value);
      return SetData(&v);
    }
    case TFieldType::ftString:
    case TFieldType::ftWideString:
      return set_text(DateTimeToStr(value));
    default:
      access_error("DateTime");
  }
}

void TField::SetAsVariant(const Variant& value) {
  // Null is handled ahead of the switch, so it clears a field of any kind, including one whose
  // type takes no other variant.
  if (value.IsNull()) return Clear();
  if (value.IsArray()) access_error("Variant");
  switch (data_type_) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftBlob:
      // A date variant is formatted here with DateTimeToStr, the same call SetAsDateTime uses for
      // string fields.
      return SetAsString(value.Type() == VarType::varDate ? DateTimeToStr(value.AsDateTime())
                                                          : value.AsString());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return SetAsInteger(value.AsInt64());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
      return SetAsFloat(value.AsDouble());
    case TFieldType::ftBoolean:
      return SetAsBoolean(value.AsBoolean());
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      // Text for a date kind goes through SetAsString, which picks the parser for the kind and
      // clears the field on blank text.
      if (value.Type() == VarType::varString) return SetAsString(value.AsString());
      return SetAsDateTime(value.AsDateTime());
    case TFieldType::ftUnknown:
      break;
  }
  access_error("Variant");
}

void TField::Clear() {
  if (IsBlob()) {
    // A blob has no native bytes to set to null, so it is cleared by flushing a write stream to
    // which nothing was written.
    auto stream = dataset_->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
    stream->Flush();
    return;
  }
  SetData(nullptr);
}

void TField::Assign(const TField& source) {
  if (source.IsNull()) return Clear();
  // Copies the bytes directly, with no variant between. The source is read into a string before
  // the write stream is opened, so assigning a field to itself does not read a stream being
  // rewritten.
  if (IsBlob() && source.IsBlob()) return set_blob_contents(source.blob_contents());
  SetAsVariant(source.AsVariant());
}

void TField::SetText(const std::string& value) {
  // The handler replaces the default store entirely: unless it sets the value itself, nothing is
  // written.
  if (OnSetText) return OnSetText(*this, value);
  SetAsString(value);
}

std::string TField::DisplayText() const {
  std::string text;
  // The handler is asked before any null test, so it also decides what a null field shows. The
  // cast is needed because its Sender is non-const.
  if (OnGetText) {
    OnGetText(const_cast<TField&>(*this), text, true);
    return text;
  }
  // Only the presence of a value is tested; the blob's contents are not loaded for a label.
  if (data_type_ == TFieldType::ftBlob) return IsNull() ? "(blob)" : "(BLOB)";
  const Variant v = AsVariant();
  if (v.IsNull()) return {};
  switch (data_type_) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return display_format_.empty() ? IntToStr(v.AsInt64())
                                     : FormatFloat(display_format_, v.AsDouble());
    case TFieldType::ftFloat:
      return display_format_.empty() ? FloatToStr(v.AsDouble())
                                     : FormatFloat(display_format_, v.AsDouble());
    case TFieldType::ftCurrency:
      return display_format_.empty() ? FloatToStrF(v.AsDouble(), TFloatFormat::ffCurrency, 15,
                                                   ReadFormatSettings().CurrencyDecimals)
                                     : FormatFloat(display_format_, v.AsDouble());
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      if (!display_format_.empty()) return FormatDateTime(display_format_, v.AsDateTime());
      // Without a format, AsString chooses the date, time or date-time form by the field's kind.
      return AsString();
    default:
      return AsString();
  }
}

// --- TFields ---

TField* TFields::FindField(std::string_view name) const {
  // An exact match wins over one that differs in letter case, whatever the order: with fields "id"
  // and "ID", looking up "ID" finds the second. The folding comparison runs only if this pass
  // finds nothing.
  for (const auto& field : fields_) {
    if (field->FieldName().size() == name.size() && field->FieldName() == name) return field.get();
  }
  for (const auto& field : fields_) {
    if (equals_fold(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField& TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseError("Field '" + std::string(name) + "' not found");
  // Reached only with a field found, since DatabaseError does not return.
  return *field;
}

// Takes ownership. The list holds pointers, so the returned reference stays valid when the vector
// grows, until Clear or the list's end destroys the field. Duplicate names are not checked.
TField& TFields::Add(std::unique_ptr<TField> field) {
  fields_.push_back(std::move(field));
  return *fields_.back();
}

// Compares addresses, not names, so two fields of the same name keep distinct positions.
int TFields::IndexOf(const TField* field) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].get() == field) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace platform
