/*
 * Exercises the typed fields of an in-memory dataset: text in and out, typed access, null,
 * assignment between types and lookup by name. Tests of field values start from a new dataset with
 * a record being inserted, set values through the fields, and in places post the record to read
 * the same values back from storage. The last two tests need no dataset; they check the stored
 * number forms of dates and the ownership rules of plain values that refer to text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/convert_error.h"
#include "platform/delphi_format.h"
#include "tests/platform/mem_dataset.h"

namespace tabulon_test {
namespace {

// One field of every type, the dataset inserting a record.
std::unique_ptr<MemDataSet> make_typed() {
  auto ds = std::make_unique<MemDataSet>(
      std::vector<MemDataSet::Column>{{"S", TFieldType::ftString, 5},
                                      {"W", TFieldType::ftWideString, 3},
                                      {"SI", TFieldType::ftSmallint},
                                      {"I", TFieldType::ftInteger},
                                      {"L", TFieldType::ftLargeint},
                                      {"B", TFieldType::ftBoolean},
                                      {"F", TFieldType::ftFloat},
                                      {"C", TFieldType::ftCurrency},
                                      {"D", TFieldType::ftDate},
                                      {"T", TFieldType::ftTime},
                                      {"DT", TFieldType::ftDateTime},
                                      {"M", TFieldType::ftMemo},
                                      {"BL", TFieldType::ftBlob}});
  ds->Open();
  ds->Append();
  return ds;
}

// Text too long for a string field is cut without an error, and the limit counts characters:
// "Smørb" has five characters but six bytes. For types other than strings, empty or blank text
// clears the field.
TEST(Field, TextInAndOutByType) {
  using namespace std::string_literals;
  struct Case {
    const char* field;
    std::string in;
    std::string out;      // AsString afterwards
    std::string display;  // DisplayText afterwards
  };
  // The blob case holds a zero byte, so it needs the s suffix: a plain literal would end at that
  // byte when made into a string.
  const Case cases[] = {
      {"S", "Hello world", "Hello", "Hello"},
      {"S", "Smørbrød", "Smørb", "Smørb"},  // characters, not bytes
      {"W", "αβγδ", "αβγ", "αβγ"},
      {"SI", "-32768", "-32768", "-32768"},
      {"I", "2147483647", "2147483647", "2147483647"},
      {"L", "-123456789012345678", "-123456789012345678", "-123456789012345678"},
      {"B", "t", "True", "True"},
      {"B", "FALSE", "False", "False"},
      {"F", "1.5", "1.5", "1.5"},
      {"F", " -2e3 ", "-2000", "-2000"},
      {"C", "2.5", "2.5", "$2.50"},
      {"D", "03/15/2024", "03/15/2024", "03/15/2024"},
      {"T", "13:45:10", "13:45:10", "13:45:10"},
      {"DT", "03/15/2024 13:45:10", "03/15/2024 13:45:10", "03/15/2024 13:45:10"},
      {"M", "a memo\r\nof two lines", "a memo\r\nof two lines", "a memo\r\nof two lines"},
      {"BL", "\x01\x00\x02"s, "\x01\x00\x02"s, "(BLOB)"},
      {"I", "", "", ""},  // empty text: no value
      {"D", "  ", "", ""},
  };
  for (const Case& c : cases) {
    // The brackets build a std::string first; without them two char pointers would be added, which
    // does not compile.
    SCOPED_TRACE(c.field + (" <- " + c.in));
    // A new dataset per case keeps a posted record from affecting the next one.
    auto ds = make_typed();
    TField& field = ds->FieldByName(c.field);
    field.SetAsString(c.in);
    EXPECT_EQ(field.AsString(), c.out);
    EXPECT_EQ(field.DisplayText(), c.display);
    // No case in this table stores an empty text as a value, so an empty result can stand for
    // null.
    EXPECT_EQ(field.IsNull(), c.out.empty());
    ds->Post();  // and back from the stored record
    EXPECT_EQ(field.AsString(), c.out);
  }
}

TEST(Field, BadTextAndOutOfRangeNumbersAreRefused) {
  struct Case {
    const char* field;
    const char* in;
    const char* message;
  };
  // Text is parsed in a wider type before the range is checked. That is why -2147483649 gets the
  // range message with the field's name and limits, while 12x gets the message for text that is no
  // number.
  const Case cases[] = {
      {"SI", "32768",
       "32768 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {"I", "-2147483649",
       "-2147483649 is not a valid value for field 'I'. The allowed range is -2147483648 to "
       "2147483647"},
      {"B", "yes", "'yes' is not a valid boolean value"},
      {"I", "12x", "'12x' is not a valid integer value"},
      {"F", "abc", "'abc' is not a valid floating point value"},
      {"D", "31/31/2024", "'31/31/2024' is not a valid date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto ds = make_typed();
    TField& field = ds->FieldByName(c.field);
    // The starting value has to be one the field accepts and gives back unchanged, since it is
    // compared again after the refusal.
    const std::string before = field.DataType() == TFieldType::ftBoolean ? "True"
                               : field.DataType() == TFieldType::ftDate  ? "01/02/2003"
                                                                         : "1";
    field.SetAsString(before);
    try {
      field.SetAsString(c.in);
      // Getting here means the bad text was taken. The failure is recorded without leaving the
      // test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // A refused value must leave the earlier one in place, neither cleared nor half written.
    EXPECT_EQ(field.AsString(), before);
  }
}

TEST(Field, NullReadsAsEmptyValuesOfEveryType) {
  auto ds = make_typed();
  for (int i = 0; i < ds->FieldCount(); ++i) {
    TField& field = ds->Fields()[i];
    SCOPED_TRACE(field.FieldName());
    EXPECT_TRUE(field.IsNull());
    EXPECT_TRUE(field.AsVariant().IsNull());
    EXPECT_EQ(field.AsString(), "");
    // A null blob shows its marker in lower case; one with content shows it in capitals.
    EXPECT_EQ(field.DisplayText(), field.DataType() == TFieldType::ftBlob ? "(blob)" : "");
  }
  TField& i = ds->FieldByName("I");
  i.SetAsInteger(5);
  EXPECT_FALSE(i.IsNull());
  i.Clear();
  EXPECT_TRUE(i.IsNull());
  // A null number reads as 0, just like a stored 0, so callers who care about the difference must
  // ask IsNull.
  EXPECT_EQ(i.AsInteger(), 0);
  EXPECT_EQ(ds->FieldByName("F").AsFloat(), 0.0);
  EXPECT_FALSE(ds->FieldByName("B").AsBoolean());
  EXPECT_EQ(ds->FieldByName("DT").AsDateTime(), 0.0);
  // An empty variant makes even a string field null, in contrast to the empty text set below.
  ds->FieldByName("S").SetAsVariant(Variant());
  EXPECT_TRUE(ds->FieldByName("S").IsNull());
  // An empty text is a value of a string field (whether it stays one when
  // stored is the dataset's business).
  ds->FieldByName("S").SetAsString("");
  EXPECT_FALSE(ds->FieldByName("S").IsNull());
}

TEST(Field, TypedConversions) {
  auto ds = make_typed();
  TField& i = ds->FieldByName("I");
  TField& l = ds->FieldByName("L");
  TField& f = ds->FieldByName("F");
  TField& s = ds->FieldByName("S");
  TField& d = ds->FieldByName("D");
  TField& dt = ds->FieldByName("DT");

  i.SetAsFloat(2.5);  // rounds half to even
  EXPECT_EQ(i.AsInteger(), 2);
  EXPECT_EQ(i.AsFloat(), 2.0);
  // This value needs all 63 bits. A detour through a double, which holds 53, would change it.
  l.SetAsInteger(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(l.AsInteger(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(l.AsString(), "9223372036854775807");
  f.SetAsInteger(7);
  EXPECT_EQ(f.AsFloat(), 7.0);
  f.SetAsFloat(3.5);
  // The tie rule again: 3.5 lies between 3 and 4 and goes to the even 4, just as 2.5 went to 2.
  EXPECT_EQ(f.AsInteger(), 4);
  s.SetAsInteger(42);
  EXPECT_EQ(s.AsInteger(), 42);
  EXPECT_EQ(s.AsFloat(), 42.0);
  s.SetAsBoolean(true);
  // A boolean written to a string field becomes "T", not the "True" that a boolean field shows,
  // and still reads back as true.
  EXPECT_EQ(s.AsString(), "T");
  EXPECT_TRUE(s.AsBoolean());

  d.SetAsDateTime(platform::EncodeDate(2024, 2, 29) + 0.75);  // a date keeps no time
  EXPECT_EQ(d.AsDateTime(), platform::EncodeDate(2024, 2, 29));
  // Dates before 1899-12-30 have negative day numbers while the time fraction still counts forward
  // in the day, so date and time are joined by ComposeDateTime instead of being added.
  const TDateTime moment =
      platform::ComposeDateTime(platform::EncodeDate(1850, 6, 1), platform::EncodeTime(6, 7, 8, 9));
  dt.SetAsDateTime(moment);
  ds->Post();
  // The stored form must keep the moment exactly, including its 9 milliseconds.
  EXPECT_EQ(dt.AsDateTime(), moment);
  EXPECT_EQ(dt.AsVariant(), Variant::FromDateTime(moment));

  ds->Edit();
  dt.SetDisplayFormat("yyyy-mm-dd hh:nn");
  EXPECT_EQ(dt.DisplayText(), "1850-06-01 06:07");
  f.SetDisplayFormat("0.00");
  EXPECT_EQ(f.DisplayText(), "3.50");
  // The handler wins over the display format set above. It can call AsString freely because that
  // ignores the format and the handler: the result is <3.5>, not <3.50>.
  f.OnGetText = [](TField& field, std::string& text, bool) { text = "<" + field.AsString() + ">"; };
  EXPECT_EQ(f.DisplayText(), "<3.5>");

  // Each pair is a field and a type it cannot be read as. The error names the type that was asked
  // for, not the field's own.
  const char* refused[][2] = {{"B", "Integer"}, {"D", "Integer"}, {"M", "Float"}};
  for (const auto& r : refused) {
    try {
      if (std::string(r[1]) == "Integer") {
        (void)ds->FieldByName(r[0]).AsInteger();
      } else {
        (void)ds->FieldByName(r[0]).AsFloat();
      }
      ADD_FAILURE() << r[0];
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("Cannot access field '") + r[0] + "' as type " + r[1]);
    }
  }
}

TEST(Field, AssignCopiesValuesAcrossTypes) {
  auto ds = make_typed();
  ds->FieldByName("S").SetAsString("12");
  ds->FieldByName("I").Assign(ds->FieldByName("S"));
  EXPECT_EQ(ds->FieldByName("I").AsInteger(), 12);
  ds->FieldByName("M").Assign(ds->FieldByName("S"));
  EXPECT_EQ(ds->FieldByName("M").AsString(), "12");
  ds->FieldByName("BL").SetAsString("bytes");
  ds->FieldByName("M").Assign(ds->FieldByName("BL"));
  EXPECT_EQ(ds->FieldByName("M").AsString(), "bytes");
  ds->FieldByName("D").SetAsString("01/02/2003");
  ds->FieldByName("S").Assign(ds->FieldByName("D"));
  EXPECT_EQ(ds->FieldByName("S").AsString(), "01/02");  // cut to its 5 characters
  ds->FieldByName("I").Assign(ds->FieldByName("F"));    // F is null
  EXPECT_TRUE(ds->FieldByName("I").IsNull());
}

TEST(Field, FieldsAreFoundByNameIgnoringCase) {
  auto ds = make_typed();
  EXPECT_EQ(ds->FindField("dt"), &ds->FieldByName("DT"));
  // FindField answers a miss with a null pointer, FieldByName with an exception; callers of the
  // first must test the result.
  EXPECT_EQ(ds->FindField("nope"), nullptr);
  try {
    ds->FieldByName("nope");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'nope' not found");
  }
  // Index counts from 0 and FieldNo from 1, so the fourth column is 3 in one and 4 in the other.
  EXPECT_EQ(ds->FieldByName("I").Index(), 3);
  EXPECT_EQ(ds->FieldByName("I").FieldNo(), 4);
  EXPECT_EQ(ds->FieldDefs().IndexOf("dt"), 10);
  EXPECT_THROW(ds->FieldByName("S").SetSize(9), EDatabaseError);  // open
}

// Stored day numbers count 1/1/0001 as day 1, which puts 1899-12-30 at 693594, the offset between
// the two forms. Times are milliseconds since midnight: half a day is 43200000.
TEST(Field, NativeDateForms) {
  using platform::EncodeDate;
  EXPECT_EQ(DateTimeToDateNumber(EncodeDate(1, 1, 1)), 1);
  EXPECT_EQ(DateTimeToDateNumber(EncodeDate(1899, 12, 30)), 693594);
  EXPECT_EQ(DateNumberToDateTime(693594), 0.0);
  EXPECT_EQ(DateTimeToTimeNumber(0.5), 43200000);
  // The values lie on both sides of day 0, since the fraction of a negative value is handled
  // differently. The comparison allows for the rounding of a trip through milliseconds.
  for (const TDateTime value : {0.0, -1.25, 45000.999, EncodeDate(1, 1, 1), 2958465.5}) {
    SCOPED_TRACE(value);
    EXPECT_DOUBLE_EQ(NativeDateTimeToDateTime(DateTimeToNativeDateTime(value)), value);
  }
  // The combined form counts milliseconds from the same base as the day number, so day 2 is 2 *
  // 86400000.
  EXPECT_EQ(DateTimeToNativeDateTime(EncodeDate(1, 1, 2)), 2.0 * 86400000);
}

// A plain value's text views its own decoded text or bytes elsewhere; a
// copy views its own decoded text where the original viewed the original's
// (a vector of values that grows copies them), and the same bytes elsewhere.
TEST(Field, PlainValueCopiesViewTheirOwnDecodedText) {
  const std::string record = "bytes of a record";
  std::vector<TPlainValue> values(1);
  // Long enough to be held outside the string object, unlike the short text tested at the end.
  values[0].set_decoded("decoded text, longer than a short string's room");
  values.emplace_back();
  values[1].has = true;
  values[1].text = std::string_view(record).substr(0, 5);
  values.resize(40);  // the first two copied to a new block
  EXPECT_EQ(values[0].text, "decoded text, longer than a short string's room");
  // Comparing addresses is what proves the point: equal text alone could also come from a view
  // into the old, freed block.
  EXPECT_EQ(values[0].text.data(), values[0].decoded.data());
  // A view of outside bytes must keep its address when copied. The record has to outlive the
  // values that refer to it.
  EXPECT_EQ(values[1].text.data(), record.data());
  TPlainValue copy;
  copy = values[0];
  // Changing the original must not show through in the copy.
  values[0].set_decoded("other");
  EXPECT_EQ(copy.text, "decoded text, longer than a short string's room");
  // A short text usually lives inside the string object itself, so a view taken over unchanged
  // would point into the local v, gone after the return. Naming the type in the return forces a
  // real copy.
  const TPlainValue short_one = [] {
    TPlainValue v;
    v.set_decoded("short");
    return TPlainValue(v);
  }();
  EXPECT_EQ(short_one.text, "short");
  EXPECT_EQ(short_one.text.data(), short_one.decoded.data());
}

}  // namespace
}  // namespace tabulon_test
