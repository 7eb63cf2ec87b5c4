/*
 * Checks the value type that holds a cell, the money and date texts around it, and the binary
 * packet that carries field definitions and rows. Values are converted, copied and moved across
 * their storage forms; packets are encoded, decoded and compared, or damaged byte by byte to see
 * that the decoder refuses them. Several tests build packets by hand, so they fix the byte layout
 * itself and not just that encoder and decoder agree. The last part holds the streaming writer to
 * the encoder's exact bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKMoney.h"
#include "zek/data/ZEKPacket.h"
#include "zek/data/ZEKValue.h"

namespace zek {
namespace {

TEST(ZEKValue, ConversionsByKind) {
  struct Case {
    TZEKValue v;
    std::string str;
    std::int64_t i;
    double f;
    // In ten-thousandths, so 1.5 is 15000.
    std::int64_t money;
  };
  // Conversions to integer round ties to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and the
  // currency value 1.5 gives 2. Text may have blanks around a number, yet AsString returns them
  // unchanged.
  const Case cases[] = {
      {TZEKValue::Null(), "", 0, 0.0, 0},
      {TZEKValue(), "", 0, 0.0, 0},
      {TZEKValue::Int(-42), "-42", -42, -42.0, -420000},
      {TZEKValue::Float(2.5), "2.5", 2, 2.5, 25000},  // ties to even
      {TZEKValue::Float(3.5), "3.5", 4, 3.5, 35000},
      {TZEKValue::Currency(15000), "1.5", 2, 1.5, 15000},
      {TZEKValue::Currency(-2500), "-0.25", 0, -0.25, -2500},
      {TZEKValue::Text(" 12 "), " 12 ", 12, 12.0, 120000},
      {TZEKValue::Bool(true), "True", 1, 1.0, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.str);
    EXPECT_EQ(c.v.AsString(), c.str);
    EXPECT_EQ(c.v.AsInteger(), c.i);
    EXPECT_DOUBLE_EQ(c.v.AsFloat(), c.f);
    EXPECT_EQ(c.v.AsCurrency(), c.money);
  }
  // In ten-thousandths this is 1234.5, a tie that goes down to the even 1234; the next one,
  // 1235.5, goes up to 1236.
  EXPECT_EQ(TZEKValue::Text("0.12345").AsCurrency(), 1234);  // half to even
  EXPECT_EQ(TZEKValue::Text("0.12355").AsCurrency(), 1236);
  EXPECT_EQ(TZEKValue::Text("-1.00005").AsCurrency(), -10000);
  EXPECT_TRUE(TZEKValue().IsNull());
  // A default value is both null and unassigned, while an explicit Null is only null. Change sets
  // need the difference to tell an untouched field from one set to null.
  EXPECT_TRUE(TZEKValue().IsUnassigned());
  EXPECT_FALSE(TZEKValue::Null().IsUnassigned());
}

// Texts up to 14 bytes live inside the value, longer ones in a block of their own; copies,
// moves and reassignments between the two (also from the value's own text) keep the bytes.
// An amount as labels, documents and descriptions write it: one text for the same money,
// whatever sum of doubles it came from.
TEST(ZEKMoney, AnAmountIsWrittenAsItsMoney) {
  // The amount is rounded to four decimals and trailing zeros are dropped. 12.34565 is a tie and
  // ends on the even 12.3456, 0.00004 is less than half a unit and becomes 0, and large amounts
  // get no exponent.
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {80, "80"},         {89.25, "89.25"},   {0.1 + 0.2, "0.3"},  {100 - 89.3, "10.7"},
      {-0.5, "-0.5"},     {0, "0"},           {0.00004, "0"},      {12.34565, "12.3456"},
      {1e12, "1000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZEKMoneyNumberText(c.amount), c.text) << c.amount;
}

TEST(ZEKValue, TextStorageAcrossInlineAndHeap) {
  // The lengths lie on both sides of the inline limit: 14 bytes still fit, 15 do not. The text
  // with a zero byte is built with its length, since a plain literal would end at that byte.
  const std::string texts[] = {"", "N", "12345678901234", "123456789012345", "座位号码很长的一段说明文字",
                               std::string("a\0b", 3), std::string(100000, 'x')};
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      // Packs both lengths into one number: 14 and 15 bytes show as 14000015. The longest text has
      // 100000 bytes, so the two parts cannot overlap.
      SCOPED_TRACE(a.size() * 1000000 + b.size());
      TZEKValue v = TZEKValue::Text(a);
      EXPECT_EQ(v.RawText(), a);
      TZEKValue copy(v);
      // The target starts as a blob, so the assignment has to replace the kind as well as the
      // bytes and release or reuse whatever storage b needed.
      TZEKValue other = TZEKValue::Blob(b);
      other = copy;  // copy over either kind of storage
      EXPECT_EQ(other, v);
      EXPECT_EQ(other.Kind(), TZEKValueKind::Text);
      TZEKValue moved(std::move(copy));
      EXPECT_EQ(moved.RawText(), a);
      EXPECT_TRUE(copy.IsUnassigned());  // NOLINT(bugprone-use-after-move): a moved-from value is unassigned
      moved.SetText(b);
      EXPECT_EQ(moved.RawText(), b);
      // The source lies in the storage being replaced. With the 15-byte text the last 8 bytes
      // remain, so the value goes from its own block to inline and must not drop the block before
      // copying.
      moved.SetText(moved.RawText().substr(moved.RawText().size() / 2));  // from its own bytes
      EXPECT_EQ(moved.RawText(), b.substr(b.size() / 2));
      moved = std::move(v);
      EXPECT_EQ(moved.AsString(), a);
      // A number takes the place of the text, after which no text may be left to read.
      moved.SetInt(7);
      EXPECT_EQ(moved.RawInt(), 7);
      EXPECT_TRUE(moved.RawText().empty());
      const TZEKValue& same = other;
      other = same;  // self-assignment keeps the value
      EXPECT_EQ(other.RawText(), a);
    }
  }
  // The two differ in the last byte alone, so equality has to compare the stored bytes, not
  // lengths or blocks.
  EXPECT_NE(TZEKValue::Text("123456789012345"), TZEKValue::Text("123456789012346"));
  // The kind is part of equality, even when the bytes are the same.
  EXPECT_NE(TZEKValue::Text("ab"), TZEKValue::Blob("ab"));
  static_assert(sizeof(TZEKValue) == 16, "a cell is 16 bytes");
}

// A text must be a number, flag or date as a whole: trailing characters and a day the month does
// not have are errors, not partial results. For a boolean, empty text counts as false.
TEST(ZEKValue, BadTextsThrow) {
  EXPECT_THROW(TZEKValue::Text("abc").AsInteger(), EZEKConvertError);
  EXPECT_THROW(TZEKValue::Text("1.5x").AsFloat(), EZEKConvertError);
  EXPECT_THROW(TZEKValue::Text("maybe").AsBoolean(), EZEKConvertError);
  EXPECT_THROW(TZEKValue::Text("2024-02-30").AsDateTime(), EZEKConvertError);
  EXPECT_TRUE(TZEKValue::Text("yes").AsBoolean());
  EXPECT_FALSE(TZEKValue::Text("N").AsBoolean());
  EXPECT_FALSE(TZEKValue::Text("").AsBoolean());
}

TEST(ZEKValue, DateTimes) {
  // Date-times are days counted from this one, with the time of day as the fraction; 1900-01-01 is
  // two days later.
  EXPECT_DOUBLE_EQ(ZEKEncodeDateTime(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(ZEKEncodeDateTime(1900, 1, 1), 2.0);
  double t = ZEKEncodeDateTime(2024, 3, 5, 18, 30, 15);
  EXPECT_EQ(ZEKDateTimeToString(t), "2024-03-05 18:30:15");
  // At midnight the text has no time part.
  EXPECT_EQ(ZEKDateTimeToString(ZEKEncodeDateTime(2024, 3, 5)), "2024-03-05");
  EXPECT_DOUBLE_EQ(TZEKValue::Text("2024-03-05 18:30:15").AsDateTime(), t);
  EXPECT_DOUBLE_EQ(TZEKValue::Text("2024/3/5").AsDateTime(), ZEKEncodeDateTime(2024, 3, 5));
  int y, mo, d, h, mi, s, ms;
  // 18:30:15 is 66615/86400 of a day, which a double cannot hold exactly, so the decoding must not
  // slip to second 14.
  ZEKDecodeDateTime(t, y, mo, d, h, mi, s, ms);
  EXPECT_EQ(y * 10000 + mo * 100 + d, 20240305);
  EXPECT_EQ(h * 10000 + mi * 100 + s, 183015);
}

// These characters count two bytes each and ASCII one: the blank, two characters, blank, bar and
// blank make 8.
TEST(ZEKValue, Cp936Lengths) {
  EXPECT_EQ(ZEKCp936Length("abc"), 3u);
  EXPECT_EQ(ZEKCp936Length("普通票"), 6u);
  EXPECT_EQ(ZEKCp936Length(" 售票 | "), 8u);
  // Truncation never splits a character. After the first 8 bytes the next needs two, so a limit of
  // 9 stops at 8, 10 takes it in, and 11 has no room for another.
  EXPECT_EQ(ZEKCp936Truncate(" 售票 | 普通票", 9), " 售票 | ");
  EXPECT_EQ(ZEKCp936Truncate(" 售票 | 普通票", 10), " 售票 | 普");
  EXPECT_EQ(ZEKCp936Truncate(" 售票 | 普通票", 11), " 售票 | 普");
}

// One field of each kind the packet tests need, with the nested data set last at index 10. The
// first row fills the ten plain fields and has one detail row; the second gives only its code.
TZEKPacket SamplePacket() {
  TZEKPacket p;
  p.Fields = {TZEKFieldDef("CODE", TZEKFieldType::FixedChar, 2, true).Key().Label("编号"),
              TZEKFieldDef("N16", TZEKFieldType::SmallInt), TZEKFieldDef("N32", TZEKFieldType::Integer),
              TZEKFieldDef("N64", TZEKFieldType::LargeInt), TZEKFieldDef("F", TZEKFieldType::Float),
              TZEKFieldDef("M", TZEKFieldType::Currency), TZEKFieldDef("T", TZEKFieldType::DateTime),
              TZEKFieldDef("B", TZEKFieldType::Boolean), TZEKFieldDef("BL", TZEKFieldType::Blob),
              TZEKFieldDef("MEMO", TZEKFieldType::Memo).Hidden(),
              TZEKFieldDef("qryDetail", TZEKFieldType::DataSet)
                  .Nested({TZEKFieldDef("LEVEL", TZEKFieldType::String, 1), TZEKFieldDef("AMOUNT", TZEKFieldType::Integer)})};
  TZEKPacketRow& r = p.AddRow({TZEKValue::Text("01"), TZEKValue::Int(-5), TZEKValue::Int(70000),
                               TZEKValue::Int(1LL << 40), TZEKValue::Float(0.1), TZEKValue::Currency(123456),
                               TZEKValue::DateTime(45000.5), TZEKValue::Bool(true),
                               TZEKValue::Blob(std::string("\0\1\2", 3)), TZEKValue::Text("说明")});
  TZEKPacketRow d1;
  d1.Values = {TZEKValue::Text("A"), TZEKValue::Int(3)};
  // Details are numbered among the nested data sets alone, so field 10 has its rows in Details[0].
  r.Details[0].push_back(d1);
  p.AddRow({TZEKValue::Text("02")});  // the rest null
  return p;
}

TEST(ZEKPacket, RoundTripKeepsDefinitionsValuesAndNesting) {
  TZEKPacket p = SamplePacket();
  TZEKPacket q = ZEKDecodePacket(ZEKEncodePacket(p));
  ASSERT_EQ(q.Fields.size(), p.Fields.size());
  EXPECT_FALSE(q.ChangeSet);
  EXPECT_EQ(q.Fields[0].Name, "CODE");
  EXPECT_EQ(q.Fields[0].Type, TZEKFieldType::FixedChar);
  EXPECT_EQ(q.Fields[0].Size, 2);
  EXPECT_TRUE(q.Fields[0].Required);
  EXPECT_EQ(q.Fields[0].ProviderFlags, ZEKProviderFlag::Key);
  EXPECT_EQ(q.Fields[0].DisplayLabel, "编号");
  EXPECT_FALSE(q.Fields[9].Visible);
  ASSERT_EQ(q.Fields[10].Fields.size(), 2u);
  ASSERT_EQ(q.Rows.size(), 2u);
  // The ten plain fields only; the nested field's rows are compared through Details below.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(q.Rows[0].Values[i], p.Rows[0].Values[i]) << i;
  ASSERT_EQ(q.Rows[0].Details.size(), 1u);
  ASSERT_EQ(q.Rows[0].Details[0].size(), 1u);
  EXPECT_EQ(q.Rows[0].Details[0][0].Values[1].AsInteger(), 3);
  // Cells left out of AddRow come back as explicit nulls, not as unassigned.
  EXPECT_TRUE(q.Rows[1].Values[1].IsNull());
  EXPECT_FALSE(q.Rows[1].Values[1].IsUnassigned());
  EXPECT_TRUE(q.Rows[1].Details[0].empty());
  // The name is matched without regard to case, and the result is the place among nested fields,
  // not the field index 10.
  EXPECT_EQ(q.DetailIndex("QRYDETAIL"), 0);
}

// AddRow converts values to the field's type: the text 12 becomes an integer and the number 7 a
// text. 40000 is above the 16-bit maximum of 32767 and is refused.
TEST(ZEKPacket, AddRowCoercesAndChecksRanges) {
  TZEKPacket p;
  p.Fields = {TZEKFieldDef("N", TZEKFieldType::SmallInt), TZEKFieldDef("S", TZEKFieldType::String, 10)};
  p.AddRow({TZEKValue::Text("12"), TZEKValue::Int(7)});
  EXPECT_EQ(p.Rows[0].Values[0].Kind(), TZEKValueKind::Integer);
  EXPECT_EQ(p.Rows[0].Values[1].RawText(), "7");
  EXPECT_THROW(p.AddRow({TZEKValue::Int(40000)}), EZEKConvertError);
}

TEST(ZEKPacket, EveryTruncationIsAPacketError) {
  // Cutting at each length puts the end inside the header, the definitions, the nested rows and
  // the cells in turn. The decoder must report a packet error at every one, and also when a byte
  // is left over.
  std::string bytes = ZEKEncodePacket(SamplePacket());
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(ZEKDecodePacket(std::string_view(bytes).substr(0, n)), EZEKPacketError) << n;
  EXPECT_THROW(ZEKDecodePacket(bytes + "x"), EZEKPacketError);
}

TEST(ZEKPacket, MalformedHeadersAndCounts) {
  std::string good = ZEKEncodePacket(SamplePacket());
  std::string badMagic = good;
  badMagic[0] = 'X';
  EXPECT_THROW(ZEKDecodePacket(badMagic), EZEKPacketError);
  std::string badVersion = good;
  // Byte 4, right after the four letters, is the low byte of the version.
  badVersion[4] = 9;
  try {
    ZEKDecodePacket(badVersion);
    // Reached only if the decoder took the packet. The exception is caught by hand because its
    // message is checked too: it must name the version.
    FAIL();
  } catch (const EZEKPacketError& e) {
    EXPECT_NE(std::string(e.what()).find("版本"), std::string::npos);
  }
  // Zero fields and a row count of 0xFFFFFFFF: must be refused before allocating.
  std::string huge("ZEKP\x01\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 13);
  EXPECT_THROW(ZEKDecodePacket(huge), EZEKPacketError);
  // 65535 fields are announced and no byte follows.
  std::string manyFields("ZEKP\x01\x00\x00\xFF\xFF", 9);
  EXPECT_THROW(ZEKDecodePacket(manyFields), EZEKPacketError);
  // Byte 6 tells data from a change set, and 7 is neither; the counts after it are zero.
  std::string badKind("ZEKP\x01\x00\x07\x00\x00\x00\x00\x00\x00", 13);
  EXPECT_THROW(ZEKDecodePacket(badKind), EZEKPacketError);
}

TEST(ZEKPacket, TooDeepNestingIsRefused) {
  TZEKFieldDef leaf("X", TZEKFieldType::Integer);
  std::vector<TZEKFieldDef> fields{leaf};
  // Wraps the definitions once per turn, going past the limit by construction. The encoder must
  // refuse this as well, so it cannot write what the decoder would reject.
  for (int i = 0; i < kZEKMaxPacketDepth + 2; ++i)
    fields = {TZEKFieldDef("N" + std::to_string(i), TZEKFieldType::DataSet).Nested(fields)};
  TZEKPacket p;
  p.Fields = fields;
  EXPECT_THROW(ZEKEncodePacket(p), EZEKPacketError);
  // Hand-made: nested field definitions that go deeper than allowed.
  std::string bytes("ZEKP\x01\x00\x00", 7);
  // The next level's field count follows directly on the label, so repeating these bytes goes one
  // level deeper each time.
  for (int i = 0; i < kZEKMaxPacketDepth + 2; ++i) {
    bytes += std::string("\x01\x00", 2);                      // one field
    bytes += std::string("\x01\x00\x00\x00N", 5);             // name
    bytes += std::string("\x0C\x00\x00\x00\x00\x00\x00", 7);  // DataSet, size 0, flags, provider
    bytes += std::string("\x00\x00\x00\x00", 4);              // label
  }
  EXPECT_THROW(ZEKDecodePacket(bytes), EZEKPacketError);
}

TEST(ZEKPacket, ChangeSetPairsRows) {
  TZEKPacket p;
  p.ChangeSet = true;
  p.Fields = {TZEKFieldDef("K", TZEKFieldType::Integer).Key(), TZEKFieldDef("V", TZEKFieldType::String, 4)};
  TZEKPacketRow orig{TZEKRowState::Unmodified, {TZEKValue::Int(1), TZEKValue::Text("a")}, {}};
  // The unassigned key says that this field was not changed; the row before it holds the old
  // values.
  TZEKPacketRow mod{TZEKRowState::Modified, {TZEKValue(), TZEKValue::Text("b")}, {}};
  TZEKPacketRow ins{TZEKRowState::Inserted, {TZEKValue::Int(2), TZEKValue::Text("c")}, {}};
  TZEKPacketRow del{TZEKRowState::Deleted, {TZEKValue::Int(3), TZEKValue::Null()}, {}};
  p.Rows = {orig, mod, ins, del};
  // Goes through the bytes so that unassigned cells are shown to survive encoding in a change set.
  TZEKPacket q = ZEKDecodePacket(ZEKEncodePacket(p));
  EXPECT_TRUE(q.ChangeSet);
  std::vector<TZEKChange> c = ZEKReadChanges(q);
  // Four rows give three changes, because the unmodified row and the modified one after it form a
  // pair.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].Kind, TZEKRowState::Modified);
  EXPECT_FALSE(c[0].Changed(0));
  EXPECT_TRUE(c[0].Changed(1));
  // An unchanged field answers with its old value, here 1 from the paired row.
  EXPECT_EQ(c[0].Value(0).AsInteger(), 1);
  EXPECT_EQ(c[0].Value(1).AsString(), "b");
  EXPECT_EQ(c[0].OldValues[1].AsString(), "a");
  EXPECT_EQ(c[1].Kind, TZEKRowState::Inserted);
  EXPECT_EQ(c[2].Kind, TZEKRowState::Deleted);
  // A deleted row carries its values as old ones.
  EXPECT_EQ(c[2].OldValues[0].AsInteger(), 3);

  TZEKPacket lone = p;
  // A modified row without its original before it has no old values to pair with.
  lone.Rows = {mod};
  EXPECT_THROW(ZEKReadChanges(lone), EZEKPacketError);
  TZEKPacket data = p;
  // The same rows, but not marked as a change set.
  data.ChangeSet = false;
  EXPECT_THROW(ZEKReadChanges(data), EZEKPacketError);
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

TEST(ZEKPacket, IntegersOutOfTheirFieldRangeAreRefused) {
  TZEKPacket p;
  p.Fields = {TZEKFieldDef("N", TZEKFieldType::LargeInt)};
  p.AddRow({TZEKValue::Int(70000)});
  std::string bytes = ZEKEncodePacket(p);
  EXPECT_EQ(ZEKDecodePacket(bytes).Rows[0].Values[0].AsInteger(), 70000);
  // Byte 14 is the field's type: 4 letters, 2 of version, 1 of kind, 2 of field count, 4 of name
  // length and 1 of name come before it. 70000 does not fit 16 bits.
  bytes[14] = static_cast<char>(TZEKFieldType::SmallInt);  // same bytes, now a 16-bit field
  EXPECT_THROW(ZEKDecodePacket(bytes), EZEKPacketError);
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

// Integer cells take their field's width; the older form with 64-bit cells still reads.
TEST(ZEKPacket, IntegerCellsTakeTheirFieldsWidth) {
  struct TCase {
    TZEKFieldType type;
    std::int64_t value;
    std::size_t cellBytes;  // tag and value
  };
  // The limits of each width, where a wrong size or a lost sign would show. Currency keeps 8 bytes
  // for its ten-thousandths.
  const TCase cases[] = {
      {TZEKFieldType::SmallInt, INT16_MIN, 3},  {TZEKFieldType::SmallInt, INT16_MAX, 3},
      {TZEKFieldType::SmallInt, -1, 3},         {TZEKFieldType::Integer, INT32_MIN, 5},
      {TZEKFieldType::Integer, INT32_MAX, 5},   {TZEKFieldType::LargeInt, INT64_MIN, 9},
      {TZEKFieldType::LargeInt, INT64_MAX, 9},  {TZEKFieldType::Currency, -1234567, 9},
  };
  for (const TCase& c : cases) {
    TZEKPacket p;
    p.Fields = {TZEKFieldDef("N", c.type)};
    p.AddRow({c.type == TZEKFieldType::Currency ? TZEKValue::Currency(c.value) : TZEKValue::Int(c.value)});
    // The same definitions without rows; subtracting its size leaves the bytes of the one row. A
    // SmallInt row is 1 byte of state, 1 of tag and 2 of value.
    TZEKPacket empty;
    empty.Fields = p.Fields;
    const std::string bytes = ZEKEncodePacket(p);
    EXPECT_EQ(bytes.size() - ZEKEncodePacket(empty).size(), 1 + c.cellBytes) << c.value;  // state + cell
    EXPECT_EQ(ZEKDecodePacket(bytes).Rows[0].Values[0], p.Rows[0].Values[0]) << c.value;
  }
}

// A packet in the older form, as peers and files before the field-width integers wrote it.
std::string WideIntegerPacket(TZEKFieldType type, std::int64_t value) {
  std::string b("ZEKP\x01\x00\x00\x01\x00", 9);       // version 1, data, one field
  b += std::string("\x01\x00\x00\x00N", 5);            // name
  b += static_cast<char>(type);
  b += std::string("\x00\x00\x00\x00\x00\x00", 6);     // size, flags, provider
  b += std::string("\x00\x00\x00\x00", 4);             // label
  b += std::string("\x01\x00\x00\x00\x00\x02", 6);     // one row: state, tag
  // Lowest byte first, 8 bytes whatever the field's type: -300 starts with D4 FE and goes on with
  // FF. The unsigned cast keeps the sign bits as plain bits for the shift.
  for (int i = 0; i < 8; ++i) b += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
  return b;
}

TEST(ZEKPacket, OlderPacketsWithWideIntegersStillRead) {
  EXPECT_EQ(ZEKDecodePacket(WideIntegerPacket(TZEKFieldType::SmallInt, -300)).Rows[0].Values[0].AsInteger(), -300);
  EXPECT_EQ(ZEKDecodePacket(WideIntegerPacket(TZEKFieldType::Integer, 70000)).Rows[0].Values[0].AsInteger(), 70000);
  EXPECT_EQ(ZEKDecodePacket(WideIntegerPacket(TZEKFieldType::LargeInt, 1LL << 40)).Rows[0].Values[0].AsInteger(),
            1LL << 40);
  // Their cells are still checked against the field's range.
  EXPECT_THROW(ZEKDecodePacket(WideIntegerPacket(TZEKFieldType::SmallInt, 40000)), EZEKPacketError);
  EXPECT_THROW(ZEKDecodePacket(WideIntegerPacket(TZEKFieldType::Integer, 1LL << 40)), EZEKPacketError);
  // The same data set loads from either form.
  TZEKClientDataSet ds;
  ds.SetData(WideIntegerPacket(TZEKFieldType::Integer, 70000));
  EXPECT_EQ(ds.FieldByName("N").AsInteger(), 70000);
}

TEST(ZEKPacketWriter, WritesWhatTheEncoderWrites) {
  TZEKPacket p;
  p.Fields = {TZEKFieldDef("S", TZEKFieldType::SmallInt), TZEKFieldDef("I", TZEKFieldType::Integer),
              TZEKFieldDef("T", TZEKFieldType::String, 20), TZEKFieldDef("M", TZEKFieldType::Currency),
              TZEKFieldDef("D", TZEKFieldType::DateTime)};
  p.AddRow({TZEKValue::Int(-7), TZEKValue::Int(100000), TZEKValue::Text("一个比较长的说明文字"),
            TZEKValue::Float(12.5), TZEKValue::Text("2026-12-17 10:30")});
  p.AddRow({TZEKValue::Null(), TZEKValue::Null(), TZEKValue::Text(""), TZEKValue::Null(), TZEKValue::Null()});
  // The writer appends to the string it is given and must leave what is already there.
  std::string out = "prefix";
  TZEKPacketWriter w(out, p.Fields);
  w.BeginRow();
  w.IntegerCell(TZEKFieldType::SmallInt, -7);
  w.IntegerCell(TZEKFieldType::Integer, 100000);
  w.BytesCell("一个比较长的说明文字");
  // Cell converts to the field's type as AddRow does, so a float goes into a currency field and a
  // text into a date-time field.
  w.Cell(p.Fields[3], TZEKValue::Float(12.5));
  w.Cell(p.Fields[4], TZEKValue::Text("2026-12-17 10:30"));
  w.BeginRow();
  for (int i = 0; i < 2; ++i) w.NullCell();
  // An empty text is a cell with zero bytes, not a null.
  w.BytesCell("");
  w.Cell(p.Fields[3], TZEKValue::Null());
  // In a data packet an unassigned value is written as a null, giving the same bytes as the Null
  // in p.
  w.Cell(p.Fields[4], TZEKValue());
  // The row count stands before the rows in the packet, but the writer is not told it in advance,
  // so the bytes are compared only after Finish.
  w.Finish();
  EXPECT_EQ(w.RowCount(), 2u);
  EXPECT_EQ(out, "prefix" + ZEKEncodePacket(p));

  std::string refused;
  TZEKPacketWriter r(refused, p.Fields);
  r.BeginRow();
  EXPECT_THROW(r.IntegerCell(TZEKFieldType::SmallInt, 40000), EZEKConvertError);
  // The low 32 bits of this number are all zero; cutting it to the field's width without a check
  // would write 0.
  EXPECT_THROW(r.IntegerCell(TZEKFieldType::Integer, 1LL << 32), EZEKConvertError);
  EXPECT_THROW(r.Cell(p.Fields[1], TZEKValue::Text("abc")), EZEKConvertError);
}

}  // namespace
}  // namespace zek
