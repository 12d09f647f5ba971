// Result columns: the typed columns of a query's result set. A column knows
// its name, alias, type, the place of its value in a stored row and, when it
// is a plain copy of a source dataset field, that field; it reads and writes
// the value of the result set's current row, converting between its own type
// and text, float, integer, boolean and Variant.
//
// Every value carries its own NULL state: a NULL is never the empty text, 0
// or False. Texts are kept whole whatever DataSize the column was given;
// ColWidth grows with the longest text stored, so a reader that sizes its
// buffers by it never cuts a value. Integers are 64-bit.
//
// Without a current row, reads give the NULL results (empty text, 0, false,
// Null) and writes do nothing. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/variant.h"
#include "sql/expression/qdexpr.h"
#include "sql/results/qdrow_image.h"

namespace platform {
class TField;
}

namespace sql {

class TResultSet;
class TqdFields;

// SQL type keywords of a CAST, as the SQL lexer numbers them.
constexpr int kCastChar = 344;
constexpr int kCastInteger = 345;
constexpr int kCastBoolean = 346;
constexpr int kCastDate = 347;
constexpr int kCastTime = 348;
constexpr int kCastDateTime = 349;
constexpr int kCastFloat = 350;
constexpr int kCastMoney = 355;

class TqdField {
 public:
  virtual ~TqdField() = default;
  TqdField(const TqdField&) = delete;
  TqdField& operator=(const TqdField&) = delete;

  TqdFields* Fields() const { return FFields; }
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(std::string value) { FFieldName = std::move(value); }
  const std::string& Alias() const { return FAlias; }
  void SetAlias(std::string value) { FAlias = std::move(value); }
  // 1-based position in the column list.
  int FieldNo() const { return FFieldNo; }
  TExprType DataType() const { return FDataType; }
  // Bytes of the value as the executor sized it (for a text: twice the
  // expected characters plus 2); a sizing hint only, never a limit.
  int DataSize() const { return FDataSize; }
  void SetDataSize(int value) { FDataSize = value; }
  // Byte offset of the column's slot in a stored row.
  std::uint32_t BufferOffset() const { return FBufferOffset; }
  // Offset of the column in the query dataset's record buffer.
  int FieldOffset() const { return FFieldOffset; }
  void SetFieldOffset(int value) { FFieldOffset = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  // The source dataset field the column copies, nullptr for computed
  // columns; borrowed.
  platform::TField* SourceField() const { return FSourceField; }
  void SetSourceField(platform::TField* value) { FSourceField = value; }
  int CastType() const { return FCastType; }
  void SetCastType(int value) { FCastType = value; }
  int CastLen() const { return FCastLen; }
  void SetCastLen(int value) { FCastLen = value; }
  bool UseDisplayLabel() const { return FUseDisplayLabel; }
  void SetUseDisplayLabel(bool value) { FUseDisplayLabel = value; }

  // DataSize, or the length in characters of the longest text ever stored in
  // the column when that is more.
  int ColWidth() const;
  // True for a NULL value and without a current row.
  bool IsNull() const;

  // Reads and writes: see each kind. A read or write the kind does not
  // support throws EQandorError "Cannot read field as string|float|integer|
  // boolean" or "Cannot assign field as string|float|integer|boolean"; a text
  // that does not convert throws "Invalid floating point value %s", "Invalid
  // integer value %s" or "Invalid boolean value %s"; a failed write stores
  // nothing.
  virtual platform::Variant AsVariant() const;
  // A null variant calls Clear; any other is taken in the kind's own type.
  void SetAsVariant(const platform::Variant& value);
  virtual std::string Asstring() const;
  virtual void SetAsstring(const std::string& value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual std::int64_t AsInteger() const;
  virtual void SetAsInteger(std::int64_t value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  // Makes the value NULL.
  virtual void Clear();

  // A value of the column's own type written into `image`, the current row
  // as TResultSet::RowToFill gives it, as the setter of that type writes it
  // (filling a row looks the row up once, not once a value).
  // Inline: a scan puts every value of every row it keeps.
  void PutText(std::string& image, std::string_view value) {
    row_image::put_text(image, FBufferOffset, value);
    NoteText(value);
  }
  void PutFloat(std::string& image, double value) const { row_image::put_float(image, FBufferOffset, value); }
  void PutInteger(std::string& image, std::int64_t value) const {
    row_image::put_integer(image, FBufferOffset, value);
  }
  void PutBoolean(std::string& image, bool value) const { row_image::put_boolean(image, FBufferOffset, value); }
  // A text the column was given in a row dropped before it was made:
  // counted in ColWidth as though it had been stored there.
  void NoteText(std::string_view value) {
    if (value.size() > static_cast<std::size_t>(longest_text_)) note_longer_text(value);
  }

 protected:
  TqdField(TqdFields* Fields, int FieldNo, TExprType DataType);
  virtual void set_variant(const platform::Variant& value) = 0;

  // The current row's bytes; false without a current row.
  bool row(std::string_view& image) const;
  std::string_view text() const;
  double float_value() const;
  std::int64_t integer_value() const;
  bool boolean_value() const;
  void store_text(std::string_view value);
  void store_float(double value);
  void store_integer(std::int64_t value);
  void store_boolean(bool value);
  // A text put whose bytes outnumber the longest's characters so far.
  void note_longer_text(std::string_view value);

 private:
  friend class TqdFields;
  friend class TResultSet;

  TqdFields* FFields;
  std::string FFieldName;
  std::string FAlias;
  TExprType FDataType;
  int FDataSize = 0;
  std::uint32_t FBufferOffset = 0;
  int FFieldOffset = 0;
  bool FReadOnly = false;
  platform::TField* FSourceField = nullptr;
  int FCastType = 0;
  int FCastLen = 0;
  bool FUseDisplayLabel = false;
  int FFieldNo;
  int longest_text_ = 0;
};

// Text. Reads: the text; as a float or integer the text converted
// (platform::EConvertError when it is no number); as a boolean true when it
// begins with "T", "t", "Y" or "y". Writes: numbers as their text, booleans
// as "T" or "F".
class TqdStringField final : public TqdField {
 public:
  TqdStringField(TqdFields* Fields, int FieldNo) : TqdField(Fields, FieldNo, TExprType::ttString) {}
  platform::Variant AsVariant() const override;
  std::string Asstring() const override;
  void SetAsstring(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  std::int64_t AsInteger() const override;
  void SetAsInteger(std::int64_t value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;

 protected:
  void set_variant(const platform::Variant& value) override { SetAsstring(value.AsString()); }
};

// Float (also date-times, as days since 1899-12-30). Reads as text in the
// platform's general float form; as an integer rounded to nearest, halves to
// even. Writing the empty text makes it NULL. No boolean access.
class TqdFloatField final : public TqdField {
 public:
  TqdFloatField(TqdFields* Fields, int FieldNo) : TqdField(Fields, FieldNo, TExprType::ttFloat) {}
  platform::Variant AsVariant() const override;
  std::string Asstring() const override;
  void SetAsstring(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  std::int64_t AsInteger() const override;
  void SetAsInteger(std::int64_t value) override;

 protected:
  void set_variant(const platform::Variant& value) override { SetAsFloat(value.AsDouble()); }
};

// Integer (64-bit). A float written is rounded to nearest, halves to even.
// No boolean access.
class TqdIntegerField final : public TqdField {
 public:
  TqdIntegerField(TqdFields* Fields, int FieldNo)
      : TqdField(Fields, FieldNo, TExprType::ttInteger) {}
  platform::Variant AsVariant() const override;
  std::string Asstring() const override;
  void SetAsstring(const std::string& value) override;
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  std::int64_t AsInteger() const override;
  void SetAsInteger(std::int64_t value) override;

 protected:
  void set_variant(const platform::Variant& value) override { SetAsInteger(value.AsInt64()); }
};

// Boolean: reads as the text "T" or "F"; the empty text and the beginnings
// of "FALSE" and "TRUE" (ignoring case) write False and True. No float or
// integer access.
class TqdBooleanField final : public TqdField {
 public:
  TqdBooleanField(TqdFields* Fields, int FieldNo)
      : TqdField(Fields, FieldNo, TExprType::ttBoolean) {}
  platform::Variant AsVariant() const override;
  std::string Asstring() const override;
  void SetAsstring(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;

 protected:
  void set_variant(const platform::Variant& value) override { SetAsBoolean(value.AsBoolean()); }
};

// The ordered, owned columns of one result set.
class TqdFields {
 public:
  explicit TqdFields(TResultSet* ResultSet) : FResultSet(ResultSet) {}
  TqdFields(const TqdFields&) = delete;
  TqdFields& operator=(const TqdFields&) = delete;

  TResultSet* ResultSet() const { return FResultSet; }
  // A new column of the kind for DataType, numbered Count() + 1, appended.
  // Its slot is laid out by the result set (TResultSet::AddField).
  TqdField* Add(TExprType DataType);
  // Room for `count` columns in all, made at once.
  void Reserve(int count) { FItems.reserve(static_cast<std::size_t>(count)); }
  // The first column whose FieldName, or failing that whose Alias, equals
  // FieldName ignoring case; nullptr when none.
  TqdField* FindField(std::string_view FieldName) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // Throws platform::Exception "List index out of bounds (%d)" outside
  // 0..Count()-1.
  TqdField* Items(int Index) const;
  TqdField* operator[](int Index) const { return Items(Index); }
  void Clear() {
    FItems.clear();
    room_used_ = 0;
  }
  // Frees and removes one column; later columns are renumbered. Throws as
  // Items.
  void Delete(int Index);

 private:
  // The first columns are made in the list's own room (most results have a
  // few, and every statement makes a result set): no allocation each. A
  // column there is destroyed where it stands; its place is taken again only
  // once every column has gone (Clear).
  static constexpr int kColumnsInRoom = 4;
  struct DropField {
    bool in_room = false;
    void operator()(TqdField* field) const noexcept;
  };
  template <class Field>
  std::unique_ptr<TqdField, DropField> make(int number);

  TResultSet* FResultSet;
  alignas(TqdField) std::byte room_[kColumnsInRoom * sizeof(TqdField)];
  int room_used_ = 0;
  // After the room: the columns in it go before it does.
  std::vector<std::unique_ptr<TqdField, DropField>> FItems;
};

}  // namespace sql
