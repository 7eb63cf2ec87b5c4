/*
 * Checks the client data set from outside: packets are built by hand, loaded with SetData, edited
 * through fields and read back as data or delta packets. The seat fixture covers the cursor, edit
 * rules, the change log, filters and events on a flat set; the order packet covers detail sets
 * that follow a master row and report their changes inside its delta. A last test sends cells of
 * many kinds and sizes through loading, editing and cancelling. Several tests address values by
 * position, so the order of the fields in the helper functions matters.
 */
#include <gtest/gtest.h>

#include "zek/data/ZEKClientDataSet.h"

namespace zek {
namespace {

// The seat row of the sale window, with its provider flags.
std::vector<TZEKFieldDef> SeatFields() {
  using T = TZEKFieldType;
  // Positions count: the tests below read SEATCODE as value 1 and STATUS as value 7. The trailing
  // true makes a field required, which for SELECTED is what makes Post fail after Clear.
  return {TZEKFieldDef("NODECODE", T::FixedChar, 2, true).Key(), TZEKFieldDef("SEATCODE", T::Integer).Key(),
          TZEKFieldDef("FLOORNO", T::SmallInt).Flags(0),         TZEKFieldDef("ROWNO", T::SmallInt).Flags(0),
          TZEKFieldDef("SEATNO", T::SmallInt).Flags(0),          TZEKFieldDef("ISADDITION", T::FixedChar, 1).Flags(0),
          TZEKFieldDef("ORDERCODE", T::String, 16),              TZEKFieldDef("STATUS", T::FixedChar, 1).Key(),
          TZEKFieldDef("KIND", T::FixedChar, 1).Flags(ZEKProviderFlag::InWhere),
          TZEKFieldDef("PRICELEVEL", T::FixedChar, 1),
          TZEKFieldDef("X", T::SmallInt).Flags(ZEKProviderFlag::InWhere),
          TZEKFieldDef("Y", T::SmallInt).Flags(ZEKProviderFlag::InWhere),
          TZEKFieldDef("SELECTED", T::FixedChar, 1, true).Flags(0), TZEKFieldDef("Description", T::String, 64)};
}

TZEKPacketRow& AddSeat(TZEKPacket& p, int code, int row, int x, const char* status, const char* kind,
                       const char* level) {
  // The values follow the order of SeatFields. x fills both SEATNO and X, and row fills both ROWNO
  // and Y; ORDERCODE and Description start out null.
  return p.AddRow({TZEKValue::Text("01"), TZEKValue::Int(code), TZEKValue::Int(1), TZEKValue::Int(row),
                   TZEKValue::Int(x), TZEKValue::Text("N"), TZEKValue::Null(), TZEKValue::Text(status),
                   TZEKValue::Text(kind), TZEKValue::Text(level), TZEKValue::Int(x), TZEKValue::Int(row),
                   TZEKValue::Text("N"), TZEKValue::Null()});
}

std::string SeatPacket() {
  TZEKPacket p;
  p.Fields = SeatFields();
  // Seats 2 and 5 differ in price level, A and B, which the filtered and sorted delta test relies
  // on. Seat 5 belongs to row 1 but is loaded last, so load order and seat order differ.
  AddSeat(p, 1, 1, 1, "F", "N", "A");
  AddSeat(p, 2, 1, 2, "F", "C", "A");
  AddSeat(p, 3, 2, 1, "F", "X", "B");
  AddSeat(p, 4, 2, 2, "S", "N", "B");
  AddSeat(p, 5, 1, 3, "F", "W", "B");
  return ZEKEncodePacket(p);
}

class SeatSet : public ::testing::Test {
protected:
  // Each test gets a fresh set, loaded and standing on seat 1 with an empty change log.
  void SetUp() override { cds.SetData(SeatPacket()); }
  // Moves the cursor and leaves the set at Eof, so a test that needs its position must set it
  // again afterwards. The lower-case name also shows that field lookup ignores case.
  std::vector<int> Codes() {
    std::vector<int> out;
    cds.First();
    while (!cds.Eof()) {
      out.push_back(static_cast<int>(cds.FieldByName("seatcode").AsInteger()));
      cds.Next();
    }
    return out;
  }
  // The name given here reappears at the front of the error text that Post raises.
  TZEKClientDataSet cds{"cdsSeat"};
};

TEST_F(SeatSet, CursorWalksRowsAndKeepsBofEof) {
  EXPECT_EQ(cds.RecordCount(), 5);
  EXPECT_TRUE(cds.Bof());
  EXPECT_FALSE(cds.Eof());
  EXPECT_EQ(cds.RecNo(), 1);
  EXPECT_EQ(Codes(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(cds.Eof());
  // Running off the end leaves the cursor on the last row with Eof set. That is why Prior then
  // goes to row 4 and not back to row 5.
  EXPECT_EQ(cds.RecNo(), 5);
  cds.Prior();
  EXPECT_EQ(cds.RecNo(), 4);
  cds.Last();
  EXPECT_TRUE(cds.Eof());
  cds.SetRecNo(2);
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 2);
  TZEKBookmark bm = cds.GetBookmark();
  cds.First();
  cds.GotoBookmark(bm);
  EXPECT_EQ(cds.RecNo(), 2);
  // MoveBy returns the rows really moved: from row 2 of 5 it can go only 3.
  EXPECT_EQ(cds.MoveBy(10), 3);
  EXPECT_THROW(cds.FieldByName("NOPE"), EZEKDataError);
  EXPECT_EQ(cds.FieldByName("isaddition").FieldName(), "ISADDITION");
}

TEST_F(SeatSet, EditRulesForTexts) {
  // A value can be set only after Edit, Append or Insert.
  EXPECT_THROW(cds.FieldByName("STATUS").SetAsString("B"), EZEKDataError);  // not editing
  cds.Edit();
  // An empty string is stored as null.
  cds.FieldByName("Description").SetAsString("");
  EXPECT_TRUE(cds.FieldByName("Description").IsNull());
  // 32 Chinese characters are 64 bytes in code page 936: fits; one more does not.
  std::string text;
  // The limit counts code page 936 bytes, not UTF-8 ones: these 32 characters take 96 bytes in
  // UTF-8 and still fit into 64.
  for (int i = 0; i < 32; ++i) text += "座";
  cds.FieldByName("Description").SetAsString(text);
  EXPECT_EQ(cds.FieldByName("Description").AsString(), text);
  try {
    // The one extra letter makes 65 bytes. The field must refuse the text whole and name itself in
    // the message.
    cds.FieldByName("Description").SetAsString(text + "a");
    FAIL();
  } catch (const EZEKDataError& e) {
    EXPECT_NE(std::string(e.what()).find("Description"), std::string::npos);
  }
  EXPECT_EQ(cds.FieldByName("Description").AsString(), text);  // not cut
  EXPECT_THROW(cds.FieldByName("STATUS").SetAsString("BB"), EZEKDataError);
  // What a clerk may meet reads in Chinese.
  try {
    cds.FieldByName("X").SetAsString("abc");
    FAIL();
  } catch (const EZEKConvertError& e) {
    // The value conversion supplies the second half of this message, and the field puts its own
    // name in front.
    EXPECT_EQ(std::string(e.what()), "字段 'X': 'abc' 不是有效的整数");
  }
  // 70000 does not fit a SmallInt, whose largest value is 32767.
  EXPECT_THROW(cds.FieldByName("X").SetAsInteger(70000), EZEKConvertError);
  // Clearing a required field is allowed while editing; the check comes only with Post.
  cds.FieldByName("SELECTED").Clear();
  try {
    cds.Post();
    FAIL();
  } catch (const EZEKDataError& e) {
    EXPECT_EQ(std::string(e.what()), "cdsSeat: 字段 'SELECTED' 必须有值");
  }
  // A refused Post keeps the row in Edit, so the entry can be corrected or cancelled.
  EXPECT_EQ(cds.State(), TZEKDataSetState::Edit);
  cds.Cancel();
  // Cancel brings back the value from before the edit, undoing the Clear as well.
  EXPECT_EQ(cds.FieldByName("SELECTED").AsString(), "N");
  // Read-only holds even in the Edit state.
  cds.FieldByName("STATUS").SetReadOnly(true);
  cds.Edit();
  EXPECT_THROW(cds.FieldByName("STATUS").SetAsString("B"), EZEKDataError);
  cds.Cancel();
}

TEST(DataSet, EditOnEmptySetInserts) {
  TZEKClientDataSet cds;
  // Without a packet, the declared fields and CreateDataSet open an empty set.
  cds.AddField(TZEKFieldDef("NAME", TZEKFieldType::String, 10));
  cds.CreateDataSet();
  EXPECT_TRUE(cds.IsEmpty());
  // There is no row to edit, so the set goes to Insert, and Post logs one new row.
  cds.Edit();
  EXPECT_EQ(cds.State(), TZEKDataSetState::Insert);
  cds.FieldByName("NAME").SetAsString("x");
  cds.Post();
  EXPECT_EQ(cds.RecordCount(), 1);
  EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(SeatSet, BeforePostSeesAndChangesTheRow) {
  // The sale window's rule: a seat posted selected is taken into the order being built.
  cds.BeforePost = [](TZEKClientDataSet& ds) {
    // The handler runs while the set is still editing, so its writes belong to the same Post and
    // the same log entry.
    if (ds.FieldByName("SELECTED").AsString() == "Y") {
      ds.FieldByName("ORDERCODE").SetAsString("TempCode");
      ds.FieldByName("STATUS").SetAsString("B");
    }
  };
  cds.SetRecNo(2);
  cds.Edit();
  cds.FieldByName("SELECTED").SetAsString("Y");
  cds.Post();
  EXPECT_EQ(cds.FieldByName("STATUS").AsString(), "B");
  EXPECT_EQ(cds.FieldByName("ORDERCODE").AsString(), "TempCode");
  // OldValue is the value as loaded, even though the handler, not the caller, made the change.
  EXPECT_EQ(cds.FieldByName("STATUS").OldValue().AsString(), "F");
  EXPECT_EQ(cds.UpdateStatus(), TZEKRowState::Modified);
}

TEST_F(SeatSet, ModificationTravelsAsOriginalPlusChangedValues) {
  cds.SetRecNo(2);
  cds.Edit();
  cds.FieldByName("SELECTED").SetAsString("Y");
  cds.FieldByName("STATUS").SetAsString("B");
  cds.Post();
  cds.Edit();  // a second edit of the same row stays one entry
  cds.FieldByName("ORDERCODE").SetAsString("TempCode");
  cds.Post();
  EXPECT_EQ(cds.ChangeCount(), 1);
  TZEKPacket delta = ZEKDecodePacket(cds.Delta());
  ASSERT_TRUE(delta.ChangeSet);
  // One modified seat travels as two rows: first the original with its full values, then a row
  // with just the changed ones.
  ASSERT_EQ(delta.Rows.size(), 2u);
  EXPECT_EQ(delta.Rows[0].State, TZEKRowState::Unmodified);
  EXPECT_EQ(delta.Rows[1].State, TZEKRowState::Modified);
  int kind = delta.FieldIndex("KIND"), status = delta.FieldIndex("STATUS"), order = delta.FieldIndex("ORDERCODE");
  EXPECT_EQ(delta.Rows[0].Values[kind].AsString(), "C");
  EXPECT_EQ(delta.Rows[0].Values[status].AsString(), "F");
  // Unassigned means not changed. It has to stay distinct from null, which would mean that the
  // field was cleared.
  EXPECT_TRUE(delta.Rows[1].Values[kind].IsUnassigned());
  EXPECT_EQ(delta.Rows[1].Values[status].AsString(), "B");
  EXPECT_EQ(delta.Rows[1].Values[order].AsString(), "TempCode");
  // Provider flags travel with the fields.
  EXPECT_EQ(delta.Fields[delta.FieldIndex("SEATCODE")].ProviderFlags, ZEKProviderFlag::Key);
  EXPECT_EQ(delta.Fields[kind].ProviderFlags, ZEKProviderFlag::InWhere);
  EXPECT_EQ(delta.Fields[delta.FieldIndex("ROWNO")].ProviderFlags, 0);
}

// Post logs the row even if no field was touched, so the count of changes is not a count of
// changed values. Changed then answers false for each field.
TEST_F(SeatSet, PostWithoutChangesStillLogsAModification) {
  cds.Edit();
  cds.Post();
  EXPECT_EQ(cds.ChangeCount(), 1);
  std::vector<TZEKChange> c = ZEKReadChanges(ZEKDecodePacket(cds.Delta()));
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Kind, TZEKRowState::Modified);
  for (std::size_t i = 0; i < c[0].NewValues.size(); ++i) EXPECT_FALSE(c[0].Changed(i));
}

TEST_F(SeatSet, InsertDeleteAndTheirLog) {
  // NODECODE and SELECTED are required, so they are filled here before Post can succeed.
  cds.Append();
  cds.FieldByName("NODECODE").SetAsString("01");
  cds.FieldByName("SEATCODE").SetAsInteger(9);
  cds.FieldByName("SELECTED").SetAsString("N");
  cds.Post();
  cds.Edit();  // edits of an inserted row stay one insertion
  cds.FieldByName("STATUS").SetAsString("F");
  cds.Post();
  cds.First();  // seat 1: delete an unchanged row
  cds.Delete();
  // After a delete the cursor stands on the row that moved up, here seat 2.
  EXPECT_EQ(cds.FieldByName("SEATCODE").AsInteger(), 2);
  cds.Edit();  // seat 2: modify, then delete: carries its original values
  cds.FieldByName("STATUS").SetAsString("B");
  cds.Post();
  cds.Delete();
  // The three entries are the insertion of seat 9 and the deletions of seats 1 and 2. The edits of
  // seats 9 and 2 were folded into them.
  EXPECT_EQ(cds.ChangeCount(), 3);
  std::vector<TZEKChange> c = ZEKReadChanges(ZEKDecodePacket(cds.Delta()));
  // Entries come in the order in which their rows first changed, not in row order.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].Kind, TZEKRowState::Inserted);
  EXPECT_EQ(c[0].Value(1).AsInteger(), 9);
  // The later edit shows up inside the insertion. Index 7 is STATUS.
  EXPECT_EQ(c[0].Value(7).AsString(), "F");
  EXPECT_EQ(c[1].Kind, TZEKRowState::Deleted);
  EXPECT_EQ(c[1].OldValues[1].AsInteger(), 1);
  EXPECT_EQ(c[2].Kind, TZEKRowState::Deleted);
  // Status F is the loaded value; the B posted just before the delete must not appear.
  EXPECT_EQ(c[2].OldValues[7].AsString(), "F");

  // Deleting the inserted row removes it from the log entirely.
  ASSERT_TRUE(cds.Locate("SEATCODE", TZEKValue::Int(9)));
  cds.Delete();
  EXPECT_EQ(cds.ChangeCount(), 2);

  cds.CancelUpdates();
  EXPECT_EQ(cds.ChangeCount(), 0);
  // Cancelling puts the deleted seats back in their old places, not at the end.
  EXPECT_EQ(Codes(), (std::vector<int>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(cds.Locate("SEATCODE", TZEKValue::Int(2)));
  // The modification that came before the delete is undone too.
  EXPECT_EQ(cds.FieldByName("STATUS").AsString(), "F");
}

TEST_F(SeatSet, MergeChangeLogKeepsValues) {
  cds.Edit();
  cds.FieldByName("STATUS").SetAsString("B");
  cds.Post();
  // Merging makes the current values the new originals, so the CancelUpdates below finds nothing
  // to undo.
  cds.MergeChangeLog();
  EXPECT_EQ(cds.ChangeCount(), 0);
  EXPECT_EQ(cds.UpdateStatus(), TZEKRowState::Unmodified);
  cds.CancelUpdates();
  EXPECT_EQ(cds.FieldByName("STATUS").AsString(), "B");
  // With an empty log, Delta still gives a packet that decodes, with no rows in it.
  EXPECT_EQ(ZEKDecodePacket(cds.Delta()).Rows.size(), 0u);
}

TEST_F(SeatSet, InsertPutsTheRowBeforeTheCurrentOne) {
  cds.SetRecNo(3);
  cds.Insert();
  cds.FieldByName("NODECODE").SetAsString("01");
  cds.FieldByName("SEATCODE").SetAsInteger(7);
  cds.FieldByName("SELECTED").SetAsString("N");
  cds.Post();
  // The new row takes position 3 and pushes seat 3 to position 4. This has to be checked before
  // Codes moves the cursor.
  EXPECT_EQ(cds.RecNo(), 3);
  EXPECT_EQ(Codes(), (std::vector<int>{1, 2, 7, 3, 4, 5}));
  TZEKClientDataSet copy;
  copy.SetData(cds.Data());  // Data holds the current rows, not the log
  EXPECT_EQ(copy.RecordCount(), 6);
  EXPECT_EQ(copy.ChangeCount(), 0);
}

TEST_F(SeatSet, ScrollingPostsAPendingEditAndUntouchedInsertsVanish) {
  cds.Edit();
  cds.FieldByName("STATUS").SetAsString("B");
  // Moving on posts the pending edit, so status B is logged without a call to Post.
  cds.Next();
  EXPECT_EQ(cds.State(), TZEKDataSetState::Browse);
  EXPECT_EQ(cds.ChangeCount(), 1);
  cds.Append();
  // The appended row was never touched. Leaving it drops the row instead of posting it, so its
  // empty required fields raise no error.
  cds.First();
  EXPECT_EQ(cds.RecordCount(), 5);
  EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(SeatSet, DeltaLoadedAsDataKeepsOneOriginalRowPerSeat) {
  // Two modified seats give four delta rows, an original and a changed row for each.
  for (int code : {2, 5}) {
    ASSERT_TRUE(cds.Locate("SEATCODE", TZEKValue::Int(code)));
    cds.Edit();
    cds.FieldByName("SELECTED").SetAsString("Y");
    cds.FieldByName("STATUS").SetAsString("B");
    cds.Post();
  }
  TZEKClientDataSet info;
  info.SetData(cds.Delta());
  EXPECT_EQ(info.RecordCount(), 4);
  // PRICELEVEL was not changed, so it is empty in the changed rows and the filter leaves only the
  // two originals.
  info.SetFilter("PRICELEVEL<>''");
  info.SetFiltered(true);
  // The names differ in case from the fields and the list ends in a semicolon; both must be
  // accepted. Level A puts seat 2 first.
  info.SetIndexFieldNames("Pricelevel;FloorNo;RowNo;SeatNo;");
  EXPECT_EQ(info.RecordCount(), 2);
  info.First();
  EXPECT_EQ(info.FieldByName("SEATCODE").AsInteger(), 2);
  EXPECT_EQ(info.UpdateStatus(), TZEKRowState::Unmodified);
  EXPECT_EQ(info.FieldByName("STATUS").AsString(), "F");  // the values from before the change
  // The venue-reserve check reads the rows with a kind.
  TZEKClientDataSet check;
  check.SetData(cds.Delta());
  check.SetFilter("Kind <> ''");
  check.SetFiltered(true);
  EXPECT_EQ(check.RecordCount(), 2);
  // Without the filter the last row is the changed row of seat 5. It keeps its Modified state from
  // the packet, and its unassigned KIND reads as null.
  check.SetFiltered(false);
  check.Last();
  EXPECT_EQ(check.UpdateStatus(), TZEKRowState::Modified);
  EXPECT_TRUE(check.FieldByName("KIND").IsNull());
  // Rows loaded from a delta are ordinary rows: they can be edited.
  info.Edit();
  info.FieldByName("STATUS").SetAsString("G");
  info.Post();
  // The states that came with the packet do not count as changes of this set; only the edit made
  // here does.
  EXPECT_EQ(info.ChangeCount(), 1);
}

TEST_F(SeatSet, EventsAndListeners) {
  struct Recorder : IZEKDataSetListener {
    std::vector<TZEKDataEvent> events;
    void DataSetEvent(TZEKClientDataSet&, TZEKDataEvent e, int) override { events.push_back(e); }
  } rec;
  int scrolls = 0, news = 0;
  cds.AfterScroll = [&](TZEKClientDataSet&) { ++scrolls; };
  // Fills the two required fields, so that the Post further down needs just a seat code.
  cds.OnNewRecord = [&](TZEKClientDataSet& ds) {
    ++news;
    ds.FieldByName("NODECODE").SetAsString("01");
    ds.FieldByName("SELECTED").SetAsString("N");
  };
  cds.AddListener(&rec);
  cds.Next();
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(rec.events, std::vector<TZEKDataEvent>{TZEKDataEvent::Scrolled});
  rec.events.clear();
  cds.Edit();
  cds.FieldByName("STATUS").SetAsString("B");
  // Edit reports the change of state and the assignment reports the record, in that order.
  EXPECT_EQ(rec.events, (std::vector<TZEKDataEvent>{TZEKDataEvent::StateChanged, TZEKDataEvent::RecordChanged}));
  cds.Post();
  cds.DisableControls();
  // Cleared after DisableControls, so whatever is recorded from here on comes from the moves made
  // while the controls are off.
  rec.events.clear();
  cds.First();
  cds.Next();
  EXPECT_TRUE(rec.events.empty());
  // One scroll from before plus First and Next: the event handler runs although the listeners are
  // silent.
  EXPECT_EQ(scrolls, 3);  // AfterScroll still runs
  cds.EnableControls();
  // Enabling sends a single summary event in place of the moves that were held back.
  EXPECT_EQ(rec.events, std::vector<TZEKDataEvent>{TZEKDataEvent::DataSetChanged});
  cds.Append();
  EXPECT_EQ(news, 1);
  EXPECT_FALSE(cds.Modified());  // values of OnNewRecord alone do not make the row modified
  cds.FieldByName("SEATCODE").SetAsInteger(11);
  cds.Post();
  EXPECT_EQ(cds.FieldByName("NODECODE").AsString(), "01");
  // rec is a local while cds belongs to the fixture and lives longer, so the pointer has to go
  // before the test ends.
  cds.RemoveListener(&rec);
}

TEST(DataSet, PersistentFieldsMustBeInThePacket) {
  TZEKClientDataSet cds;
  // Fields declared before SetData become the visible ones. Each must exist in the packet unless
  // it is calculated.
  cds.AddField(TZEKFieldDef("SEATCODE", TZEKFieldType::Integer).Label("座位"));
  cds.AddField(TZEKFieldDef("IsEntrepreneur", TZEKFieldType::String, 20).Calculated());
  // The result depends on the current row: seat 1 gives N and seat 5 gives Y, so the move to the
  // last row shows that it is computed anew.
  cds.OnCalcFields = [](TZEKClientDataSet& ds) {
    ds.FieldByName("IsEntrepreneur").SetAsString(ds.FieldByName("SEATCODE").AsInteger() > 2 ? "Y" : "N");
  };
  cds.SetData(SeatPacket());
  EXPECT_EQ(cds.FieldByName("SEATCODE").DisplayLabel(), "座位");
  EXPECT_TRUE(cds.FieldByName("SEATCODE").Visible());
  EXPECT_FALSE(cds.FieldByName("STATUS").Visible());  // not declared: kept, hidden
  EXPECT_EQ(cds.FieldByName("IsEntrepreneur").AsString(), "N");
  cds.Last();
  EXPECT_EQ(cds.FieldByName("IsEntrepreneur").AsString(), "Y");
  // Calculated fields are not part of the data.
  EXPECT_LT(ZEKDecodePacket(cds.Data()).FieldIndex("IsEntrepreneur"), 0);

  TZEKClientDataSet other;
  other.AddField(TZEKFieldDef("MISSING", TZEKFieldType::Integer));
  try {
    // A declared field that the packet lacks is an error, and the message has to name it.
    other.SetData(SeatPacket());
    FAIL();
  } catch (const EZEKDataError& e) {
    EXPECT_NE(std::string(e.what()).find("MISSING"), std::string::npos);
  }
}

TEST(DataSet, EmptyBytesCloseAndBadBytesThrow) {
  TZEKClientDataSet cds;
  cds.SetData(SeatPacket());
  // Empty bytes close the set without an error, while bytes that are no packet throw. Moving in a
  // closed set throws too.
  cds.SetData("");
  EXPECT_FALSE(cds.Active());
  EXPECT_THROW(cds.SetData("garbage"), EZEKPacketError);
  EXPECT_THROW(cds.First(), EZEKDataError);
}

// ---- nested ----

std::vector<TZEKFieldDef> OrderFields() {
  using T = TZEKFieldType;
  // qryDiscount is the only DataSet field, so its rows sit at Details[0] of each order. Within a
  // detail row PRICELEVEL is value 2 and SEATAMOUNT is value 3.
  return {TZEKFieldDef("NODECODE", T::FixedChar, 2).Key(), TZEKFieldDef("ORDERCODE", T::String, 8).Key(),
          TZEKFieldDef("RECEIVABLES", T::Float),
          TZEKFieldDef("qryDiscount", T::DataSet)
              .Nested({TZEKFieldDef("NODECODE", T::FixedChar, 2, true).Key(),
                       TZEKFieldDef("ORDERCODE", T::String, 8, true).Key(),
                       TZEKFieldDef("PRICELEVEL", T::FixedChar, 1, true).Key(),
                       TZEKFieldDef("SEATAMOUNT", T::Integer), TZEKFieldDef("TICKETPRICE", T::Float)})};
}

std::string OrderPacket() {
  TZEKPacket p;
  p.Fields = OrderFields();
  // Two orders with levels A and B each, 2 seats at 100 per level: 4 seats and 400 in money per
  // order, the totals expected later.
  for (const char* code : {"O1", "O2"}) {
    // Three values for four fields: the nested field has no value of its own, its rows go into
    // Details.
    TZEKPacketRow& r = p.AddRow({TZEKValue::Text("01"), TZEKValue::Text(code), TZEKValue::Float(0)});
    for (const char* level : {"A", "B"}) {
      TZEKPacketRow d;
      d.Values = {TZEKValue::Text("01"), TZEKValue::Text(code), TZEKValue::Text(level), TZEKValue::Int(2),
                  TZEKValue::Float(100)};
      r.Details[0].push_back(d);
    }
  }
  return ZEKEncodePacket(p);
}

// SetData reads rows straight into the set: a damaged packet is refused as a whole and the
// set keeps what it showed.
TEST(DataSetNested, DamagedPacketLeavesTheSetAsItWas) {
  const std::string bytes = OrderPacket();
  TZEKClientDataSet order;
  order.SetData(bytes);
  // Standing on the second order lets the end of the test tell a kept cursor from one that was
  // reset to the first row.
  order.Last();
  // Tries the packet cut off at each length. Zero is replaced by 1 because empty bytes would close
  // the set instead of throwing.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(order.SetData(std::string_view(bytes).substr(0, n == 0 ? 1 : n)), EZEKPacketError) << n;
  // Bytes left over after a complete packet are an error as well.
  EXPECT_THROW(order.SetData(bytes + "x"), EZEKPacketError);
  ASSERT_TRUE(order.Active());
  EXPECT_EQ(order.RecordCount(), 2);
  EXPECT_EQ(order.FieldByName("ORDERCODE").AsString(), "O2");
  EXPECT_EQ(order.FieldByName("qryDiscount").NestedDataSet().RecordCount(), 2);
}

TEST(DataSetNested, DetailFollowsMasterAndTravelsInItsDelta) {
  TZEKClientDataSet order("cdsOrder"), discount("cdsDiscount");
  // The detail is attached before any data exists; it fills when the master loads and again
  // whenever the master moves.
  discount.SetDataSetField(&order, "qryDiscount");
  discount.SetLinkFields("NODECODE;ORDERCODE");
  // Aggregates are read like fields and cover the detail rows of the current order only.
  discount.AddAggregate("TOTALSEAT", "sum(SEATAMOUNT)");
  discount.AddAggregate("TOTALMONEY", "sum(TICKETPRICE*SEATAMOUNT)");
  order.SetData(OrderPacket());
  EXPECT_EQ(discount.RecordCount(), 2);
  EXPECT_EQ(discount.FieldByName("ORDERCODE").AsString(), "O1");
  EXPECT_EQ(discount.FieldByName("TOTALSEAT").AsInteger(), 4);
  // Levels A and B each give 100 * 2, together 400.
  EXPECT_DOUBLE_EQ(discount.FieldByName("TOTALMONEY").AsFloat(), 400.0);
  order.Next();
  EXPECT_EQ(discount.FieldByName("ORDERCODE").AsString(), "O2");

  // Change a detail row of O2 and append one: the master's delta carries them.
  discount.Edit();
  discount.FieldByName("SEATAMOUNT").SetAsInteger(5);
  discount.Post();
  discount.Append();
  discount.FieldByName("PRICELEVEL").SetAsString("C");
  discount.Post();
  EXPECT_EQ(discount.FieldByName("ORDERCODE").AsString(), "O2");  // link fields from the master
  EXPECT_EQ(discount.FieldByName("TOTALSEAT").AsInteger(), 7);  // 5 + 2 + null
  // The master counts the changes in its details: one modified row and one inserted.
  EXPECT_EQ(order.ChangeCount(), 2);
  std::vector<TZEKChange> c = ZEKReadChanges(ZEKDecodePacket(order.Delta()));
  // Only O2 appears, since nothing under O1 changed. Its unchanged row is there to carry the
  // details and to say which order they belong to.
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Kind, TZEKRowState::Unmodified);  // the master row itself is unchanged
  EXPECT_EQ(c[0].OldValues[1].AsString(), "O2");
  ASSERT_EQ(c[0].Details.size(), 1u);
  ASSERT_EQ(c[0].Details[0].size(), 2u);
  EXPECT_EQ(c[0].Details[0][0].Kind, TZEKRowState::Modified);
  // Value 3 is SEATAMOUNT, raised from 2 to 5.
  EXPECT_EQ(c[0].Details[0][0].Value(3).AsInteger(), 5);
  EXPECT_EQ(c[0].Details[0][1].Kind, TZEKRowState::Inserted);
  EXPECT_EQ(c[0].Details[0][1].Value(2).AsString(), "C");

  // Back on O1 the detail shows O1's rows, unchanged.
  order.First();
  EXPECT_EQ(discount.RecordCount(), 2);
  EXPECT_EQ(discount.FieldByName("SEATAMOUNT").AsInteger(), 2);

  // Cancelling on the master also undoes the changes made through the detail set.
  order.CancelUpdates();
  EXPECT_EQ(order.ChangeCount(), 0);
  order.Last();
  EXPECT_EQ(discount.RecordCount(), 2);
  EXPECT_EQ(discount.FieldByName("SEATAMOUNT").AsInteger(), 2);
}

TEST(DataSetNested, NewMasterWithDetailsAndDeletedMaster) {
  TZEKClientDataSet order;
  order.SetData(OrderPacket());
  // A detail set can also be taken from the field itself, with no separate object declared.
  TZEKClientDataSet& discount = order.FieldByName("qryDiscount").NestedDataSet();
  order.Append();
  order.FieldByName("NODECODE").SetAsString("01");
  order.FieldByName("ORDERCODE").SetAsString("O3");
  discount.Append();  // posts the new master row first
  EXPECT_EQ(order.State(), TZEKDataSetState::Browse);
  // No link fields are set on this detail, so the key values must be filled in by hand.
  discount.FieldByName("NODECODE").SetAsString("01");
  discount.FieldByName("ORDERCODE").SetAsString("O3");
  discount.FieldByName("PRICELEVEL").SetAsString("A");
  discount.Post();
  order.First();
  order.Delete();  // O1 with its two details
  std::vector<TZEKChange> c = ZEKReadChanges(ZEKDecodePacket(order.Delta()));
  // The new order comes first because it was logged first. The detail row changes appear inside
  // their order, not as entries of their own.
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].Kind, TZEKRowState::Inserted);
  ASSERT_EQ(c[0].Details[0].size(), 1u);
  EXPECT_EQ(c[0].Details[0][0].Kind, TZEKRowState::Inserted);
  EXPECT_EQ(c[1].Kind, TZEKRowState::Deleted);
  // Deleting a master lists its detail rows as deleted too.
  ASSERT_EQ(c[1].Details[0].size(), 2u);
  EXPECT_EQ(c[1].Details[0][0].Kind, TZEKRowState::Deleted);

  // The data packet round-trips the nesting.
  order.MergeChangeLog();
  TZEKClientDataSet copy;
  copy.SetData(order.Data());
  // O1 is gone and O3 was appended, so the last row is the new order.
  copy.Last();
  EXPECT_EQ(copy.FieldByName("ORDERCODE").AsString(), "O3");
  EXPECT_EQ(copy.FieldByName("qryDiscount").NestedDataSet().RecordCount(), 1);
}

// Two detail sets over the same master field show the same rows: a row added through one
// is there when the other changes its order.
TEST(DataSetNested, SecondDetailSetSeesRowsAddedThroughTheFirst) {
  TZEKClientDataSet order, grid, editor;
  grid.SetDataSetField(&order, "qryDiscount");
  editor.SetDataSetField(&order, "qryDiscount");
  order.SetData(OrderPacket());
  ASSERT_EQ(grid.RecordCount(), 2);
  editor.Append();
  editor.FieldByName("NODECODE").SetAsString("01");
  editor.FieldByName("ORDERCODE").SetAsString("O1");
  // "0" sorts before "A", so the new row must come first once the other set is put in order.
  editor.FieldByName("PRICELEVEL").SetAsString("0");
  editor.Post();
  // Sorting builds the order from the shared rows, so it must take in the row that was added
  // through editor.
  grid.SetIndexFieldNames("PRICELEVEL");
  ASSERT_EQ(grid.RecordCount(), 3);
  grid.First();
  EXPECT_EQ(grid.FieldByName("PRICELEVEL").AsString(), "0");
}

TEST(DataSetNested, DetailInsertNeedsAMasterRow) {
  TZEKClientDataSet order;
  TZEKPacket p;
  p.Fields = OrderFields();
  // A packet with fields but no rows opens the set with no master row for a detail to belong to.
  order.SetData(ZEKEncodePacket(p));
  TZEKClientDataSet& discount = order.FieldByName("qryDiscount").NestedDataSet();
  EXPECT_THROW(discount.Append(), EZEKDataError);
}

TEST(DataSetNested, CreateDataSetTakesDetailFieldsFromTheDetailSet) {
  TZEKClientDataSet master, detail;
  master.AddField(TZEKFieldDef("ID", TZEKFieldType::Integer));
  // The nested field is declared without fields of its own; CreateDataSet has to take them from
  // the attached detail set.
  master.AddField(TZEKFieldDef("qryItems", TZEKFieldType::DataSet));
  detail.AddField(TZEKFieldDef("ITEM", TZEKFieldType::String, 10));
  detail.SetDataSetField(&master, "qryItems");
  master.CreateDataSet();
  // One value for two fields: the nested field takes none.
  master.AppendRecord({TZEKValue::Int(1)});
  detail.AppendRecord({TZEKValue::Text("pen")});
  TZEKPacket delta = ZEKDecodePacket(master.Delta());
  ASSERT_EQ(delta.Fields[1].Fields.size(), 1u);
  EXPECT_EQ(delta.Fields[1].Fields[0].Name, "ITEM");
  ASSERT_EQ(delta.Rows.size(), 1u);
  // A new master and its new detail make one entry, with the detail row inside it.
  EXPECT_EQ(delta.Rows[0].State, TZEKRowState::Inserted);
  ASSERT_EQ(delta.Rows[0].Details[0].size(), 1u);
  EXPECT_EQ(delta.Rows[0].Details[0][0].Values[0].AsString(), "pen");
}


// Three levels declared as a window does: each level's DataSet field without its detail
// fields, each detail set with its own fields. The middle set's nested field must carry the
// bottom set's fields.
TEST(DataSetNested, CreateDataSetCarriesFieldsThroughThreeLevels) {
  using T = TZEKFieldType;
  TZEKClientDataSet section("cdsSection"), floor("cdsFloor"), row("cdsRow");
  section.AddField(TZEKFieldDef("SECTIONCODE", T::Integer).Key());
  section.AddField(TZEKFieldDef("qryFloor", T::DataSet));
  floor.SetDataSetField(&section, "qryFloor");
  floor.AddField(TZEKFieldDef("FLOORNO", T::SmallInt).Key());
  floor.AddField(TZEKFieldDef("qryRow", T::DataSet));
  row.SetDataSetField(&floor, "qryRow");
  row.AddField(TZEKFieldDef("ROWNO", T::SmallInt).Key());
  row.AddField(TZEKFieldDef("ROWNAME", T::String, 8));
  // One call on the top set opens all three.
  section.CreateDataSet();
  ASSERT_TRUE(floor.Active());
  ASSERT_TRUE(row.Active());

  section.AppendRecord({TZEKValue::Int(1)});
  floor.AppendRecord({TZEKValue::Int(2)});
  row.Append();
  row.FieldByName("ROWNO").SetAsInteger(3);
  row.FieldByName("ROWNAME").SetAsString("三排");
  row.Post();
  EXPECT_EQ(row.RecordCount(), 1);
  // One inserted row on each level.
  EXPECT_EQ(section.ChangeCount(), 3);

  // The change set nests all three levels with their field definitions.
  TZEKPacket delta = ZEKDecodePacket(section.Delta());
  ASSERT_EQ(delta.Fields.size(), 2u);
  ASSERT_EQ(delta.Fields[1].Fields.size(), 2u);
  // The second field of the floor level. Its definitions come from the row set, two levels below
  // the set that was created.
  const TZEKFieldDef& rowsField = delta.Fields[1].Fields[1];
  EXPECT_EQ(rowsField.Name, "qryRow");
  ASSERT_EQ(rowsField.Fields.size(), 2u);
  EXPECT_EQ(rowsField.Fields[0].Name, "ROWNO");
  EXPECT_EQ(rowsField.Fields[1].Name, "ROWNAME");
  std::vector<TZEKChange> c = ZEKReadChanges(delta);
  // The three changes form one tree: a section entry holding a floor entry, which holds the row
  // entry.
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(c[0].Details[0].size(), 1u);
  ASSERT_EQ(c[0].Details[0][0].Details[0].size(), 1u);
  EXPECT_EQ(c[0].Details[0][0].Details[0][0].Kind, TZEKRowState::Inserted);
  EXPECT_EQ(c[0].Details[0][0].Details[0][0].Value(1).AsString(), "三排");

  // The data round-trips through a fresh set of the same shape.
  section.MergeChangeLog();
  TZEKClientDataSet copy;
  copy.SetData(section.Data());
  // The copy has no declared detail sets, so the path leads down through the nested fields.
  TZEKClientDataSet& rows = copy.FieldByName("qryFloor").NestedDataSet().FieldByName("qryRow").NestedDataSet();
  ASSERT_EQ(rows.RecordCount(), 1);
  EXPECT_EQ(rows.FieldByName("ROWNO").AsInteger(), 3);
}

// Two detail sets over the same rows, each in its own order: neither one's order disturbs
// the other's key searches.
TEST(DataSetNested, DetailSetsOverTheSameRowsKeepTheirOwnOrder) {
  TZEKClientDataSet order, grid, editor;
  grid.SetDataSetField(&order, "qryDiscount");
  editor.SetDataSetField(&order, "qryDiscount");
  order.SetData(OrderPacket());
  grid.SetIndexFieldNames("PRICELEVEL");
  // The descending order is set last, so the searches through grid below would fail if it had
  // replaced the ascending one.
  editor.SetIndexFieldNames("PRICELEVEL DESC");
  editor.First();
  EXPECT_EQ(editor.FieldByName("PRICELEVEL").AsString(), "B");
  ASSERT_TRUE(grid.FindKey({TZEKValue::Text("B")}));
  EXPECT_EQ(grid.FieldByName("PRICELEVEL").AsString(), "B");
  ASSERT_TRUE(grid.FindKey({TZEKValue::Text("A")}));
  EXPECT_EQ(grid.FieldByName("PRICELEVEL").AsString(), "A");
  // A row edited through one set takes its place in that set's order.
  grid.Edit();
  // The cursor is on A. Changed to C, the row moves behind B, so First now finds B and Last finds
  // C.
  grid.FieldByName("PRICELEVEL").SetAsString("C");
  grid.Post();
  grid.First();
  EXPECT_EQ(grid.FieldByName("PRICELEVEL").AsString(), "B");
  grid.Last();
  EXPECT_EQ(grid.FieldByName("PRICELEVEL").AsString(), "C");
}

// Rows keep their cells packed by value size: every kind at the edges of each size reads
// back as it was loaded, through edits, the change log and cancelling.
TEST(DataSet, CellsOfEveryKindAndSizeReadBackExactly) {
  using T = TZEKFieldType;
  // Longer than 65535 bytes, so a 16-bit length would not hold it.
  const std::string longText(70000, 'x');
  // The length is given because the bytes start with a zero, at which a plain C string would end.
  const std::string blob("\0\1\xFF\0", 4);
  struct TCase {
    TZEKFieldDef def;
    TZEKValue value;
  };
  // The integers sit on both sides of the size limits: -128 and 127 fit one byte, -129 needs two,
  // and 32768 needs four. The text lengths 255 and 256 do the same for a one-byte length.
  const std::vector<TCase> cases = {
      {TZEKFieldDef("I8", T::LargeInt), TZEKValue::Int(-128)},
      {TZEKFieldDef("I8B", T::LargeInt), TZEKValue::Int(127)},
      {TZEKFieldDef("I16", T::LargeInt), TZEKValue::Int(-129)},
      {TZEKFieldDef("I16B", T::LargeInt), TZEKValue::Int(32767)},
      {TZEKFieldDef("I32", T::LargeInt), TZEKValue::Int(32768)},
      {TZEKFieldDef("I32B", T::LargeInt), TZEKValue::Int(INT32_MIN)},
      {TZEKFieldDef("I64", T::LargeInt), TZEKValue::Int(INT64_MIN)},
      {TZEKFieldDef("I64B", T::LargeInt), TZEKValue::Int(INT64_MAX)},
      {TZEKFieldDef("MONEY", T::Currency), TZEKValue::Currency(-9223372036854775807LL)},
      {TZEKFieldDef("MONEY0", T::Currency), TZEKValue::Currency(0)},
      {TZEKFieldDef("F", T::Float), TZEKValue::Float(-0.1)},
      {TZEKFieldDef("WHEN", T::DateTime), TZEKValue::DateTime(46000.75)},
      {TZEKFieldDef("YES", T::Boolean), TZEKValue::Bool(true)},
      {TZEKFieldDef("NO", T::Boolean), TZEKValue::Bool(false)},
      {TZEKFieldDef("T0", T::String), TZEKValue::Null()},
      {TZEKFieldDef("T14", T::String), TZEKValue::Text(std::string(14, 'a'))},
      {TZEKFieldDef("T255", T::Memo), TZEKValue::Text(std::string(255, 'b'))},
      {TZEKFieldDef("T256", T::Memo), TZEKValue::Text(std::string(256, 'c'))},
      {TZEKFieldDef("TLONG", T::Memo), TZEKValue::Text(longText)},
      {TZEKFieldDef("CN", T::String, 20), TZEKValue::Text("座位说明")},
      {TZEKFieldDef("B", T::Blob), TZEKValue::Blob(blob)},
      {TZEKFieldDef("NUL", T::Integer), TZEKValue::Null()},
  };
  TZEKPacket p;
  std::vector<TZEKValue> row;
  for (const TCase& c : cases) {
    p.Fields.push_back(c.def);
    row.push_back(c.value);
  }
  p.AddRow(row);
  // A row without values must read as null in each field; the last loop checks this.
  p.AddRow({});
  TZEKClientDataSet ds;
  ds.SetData(ZEKEncodePacket(p));
  // The comparison covers the kind as well as the content, so a value that came back as another
  // type would fail.
  auto expectRow = [&](const char* when) {
    ds.First();
    for (std::size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(ds.Fields(static_cast<int>(i)).Value(), cases[i].value) << when << " " << cases[i].def.Name;
  };
  expectRow("loaded");

  // Cells change size in both directions; the others keep their values.
  ds.Edit();
  // One cell grows from a one-byte number to the largest int64, one shrinks from 70000 characters
  // to 5, and one goes from null to 70000.
  ds.FieldByName("I8").SetValue(TZEKValue::Int(INT64_MAX));
  ds.FieldByName("TLONG").SetAsString("short");
  ds.FieldByName("T0").SetValue(TZEKValue::Text(longText));
  ds.Post();
  EXPECT_EQ(ds.FieldByName("I8").AsInteger(), INT64_MAX);
  EXPECT_EQ(ds.FieldByName("I8").OldValue().AsInteger(), -128);
  EXPECT_EQ(ds.FieldByName("TLONG").AsString(), "short");
  EXPECT_EQ(ds.FieldByName("T0").AsString(), longText);
  EXPECT_EQ(ds.FieldByName("B").Value(), TZEKValue::Blob(blob));
  const std::vector<TZEKChange> changes = ZEKReadChanges(ZEKDecodePacket(ds.Delta()));
  ASSERT_EQ(changes.size(), 1u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(changes[0].OldValues[i], cases[i].value) << cases[i].def.Name;
    // Only the three resized cells may count as changed; a neighbour that was damaged or merely
    // rewritten would show up here.
    const bool edited = cases[i].def.Name == "I8" || cases[i].def.Name == "TLONG" || cases[i].def.Name == "T0";
    EXPECT_EQ(changes[0].Changed(i), edited) << cases[i].def.Name;
  }
  ds.CancelUpdates();
  // Cancelling must restore the old sizes as well as the old values.
  expectRow("cancelled");
  ds.Next();
  for (int i = 0; i < ds.FieldCount(); ++i) EXPECT_TRUE(ds.Fields(i).IsNull()) << i;
}

}  // namespace
}  // namespace zek
