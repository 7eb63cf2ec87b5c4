/*
 * Defines the field lists of a ticket face, its elements and its sections, and sets up three
 * client data sets from them. The face record nests the other two as the fields qryElement and
 * qrySection, and the same list functions serve both the nested definitions and the detail sets,
 * so the two cannot drift apart. ZEKPrepareTicketFaceSets joins the sets and adds the calculated
 * names of styles and sections.
 */
#include "zek/domain/ticketface/ZEKTicketFaceRecords.h"

#include <charconv>

namespace zek {

namespace {

using T = TZEKFieldType;

// The three keys every record carries; the face's own rows are keyed by them.
std::vector<TZEKFieldDef> FaceKeys(bool keyed) {
  std::vector<TZEKFieldDef> keys{TZEKFieldDef("NODECODE", T::FixedChar, 2, true),
                                 TZEKFieldDef("PRODUCTCODE", T::String, 8, true),
                                 TZEKFieldDef("TICKETSTYLE", T::FixedChar, 1, true)};
  // By reference, because the definitions are changed in place; the section list takes these
  // fields without making them keys.
  for (auto& k : keys) {
    k.Hidden();
    if (keyed) k.Key();
  }
  return keys;
}

}  // namespace

// Styles 1 and 2 have names of their own and the section styles count from 3, so "3" gives 分区票1
// and "4" gives 分区票2. Text that is not wholly a number, such as "A", is appended as it stands, and
// an empty style has an empty name.
std::string ZEKTicketStyleName(std::string_view ticketStyle) {
  if (ticketStyle.empty()) return {};
  if (ticketStyle == "1") return "正式票";
  if (ticketStyle == "2") return "代用票";
  int n = 0;
  const char* end = ticketStyle.data() + ticketStyle.size();
  const auto [at, ec] = std::from_chars(ticketStyle.data(), end, n);
  if (ec != std::errc() || at != end) return "分区票" + std::string(ticketStyle);
  // Widened first, so that subtracting 2 cannot overflow even for the smallest int.
  return "分区票" + std::to_string(static_cast<long long>(n) - 2);
}

std::vector<TZEKFieldDef> ZEKTicketElementFields() {
  std::vector<TZEKFieldDef> f = FaceKeys(true);
  // The fourth key: it tells the elements of one face apart.
  f.push_back(TZEKFieldDef("ELEMENTNO", T::SmallInt, 0, true).Key());
  f.push_back(TZEKFieldDef("ELEMENTTYPE", T::String, 8));
  f.push_back(TZEKFieldDef("CAPTION", T::String, 255));
  f.push_back(TZEKFieldDef("FONTNAME", T::String, 16));
  f.push_back(TZEKFieldDef("FONTHEIGHT", T::SmallInt));
  f.push_back(TZEKFieldDef("FONTBOLD", T::FixedChar, 1));
  f.push_back(TZEKFieldDef("FONTUNDERLINE", T::FixedChar, 1));
  f.push_back(TZEKFieldDef("FONTITALIC", T::FixedChar, 1));
  f.push_back(TZEKFieldDef("BORDER", T::SmallInt));
  for (const char* name : {"ELM_LEFT", "ELM_TOP", "ELM_WIDTH", "ELM_HEIGHT"}) f.push_back(TZEKFieldDef(name, T::SmallInt));
  f.push_back(TZEKFieldDef("EXTRASTRING", T::String, 255));
  return f;
}

std::vector<TZEKFieldDef> ZEKTicketSectionFields() {
  std::vector<TZEKFieldDef> f = FaceKeys(false);
  f.push_back(TZEKFieldDef("SECTIONTYPE", T::String, 1));
  f.push_back(TZEKFieldDef("SECTIONCODE", T::FixedChar, 8, true));
  return f;
}

std::vector<TZEKFieldDef> ZEKTicketFaceFields() {
  std::vector<TZEKFieldDef> f = FaceKeys(true);
  f.push_back(TZEKFieldDef("TICKETWIDTH", T::SmallInt).Label("票面宽度(0.01inch)"));
  f.push_back(TZEKFieldDef("TICKETHEIGHT", T::SmallInt).Label("票面高度(0.01inch)"));
  f.push_back(TZEKFieldDef("SUBQUANTITY", T::SmallInt).Label("附券数量"));
  f.push_back(TZEKFieldDef("SUBWIDTH", T::SmallInt).Label("附券宽度"));
  f.push_back(TZEKFieldDef("SUBATLEFT", T::FixedChar, 1).Label("附券在左边"));
  f.push_back(TZEKFieldDef("PRINTNAME", T::String, 16).Label("打印机名称"));
  f.push_back(TZEKFieldDef("PRINTORDER", T::String, 8).Label("出票次序"));
  f.push_back(TZEKFieldDef("BACKPIC", T::String, 16).Label("票面底图"));
  f.push_back(TZEKFieldDef("qryElement", T::DataSet).Nested(ZEKTicketElementFields()).Hidden());
  f.push_back(TZEKFieldDef("qrySection", T::DataSet).Nested(ZEKTicketSectionFields()).Hidden());
  return f;
}

// The section handler keeps the sectionList pointer, so that set must live as long as the handler
// can run; null is allowed and leaves the names unset.
void ZEKPrepareTicketFaceSets(TZEKClientDataSet& face, TZEKClientDataSet& element, TZEKClientDataSet& section,
                              TZEKClientDataSet* sectionList) {
  // Clearing first lets the sets be prepared again without doubling their fields.
  face.ClearFields();
  element.ClearFields();
  section.ClearFields();
  for (const auto& def : ZEKTicketFaceFields()) face.AddField(def);
  // Shown right after the hidden keys, where the style stood.
  face.AddField(TZEKFieldDef("STYLENAME", T::String, 16).Calculated().MakeReadOnly().Label("票种"));
  face.OnCalcFields = [](TZEKClientDataSet& ds) {
    ds.FieldByName("STYLENAME").SetAsString(ZEKTicketStyleName(ds.FieldByName("TICKETSTYLE").AsString()));
  };

  // The face must have its fields by now, since the detail sets attach to it by the name of a
  // nested field.
  element.SetDataSetField(&face, "qryElement");
  for (const auto& def : ZEKTicketElementFields()) element.AddField(def);
  section.SetDataSetField(&face, "qrySection");
  for (const auto& def : ZEKTicketSectionFields()) section.AddField(def);
  section.AddField(TZEKFieldDef("SECTIONNAME", T::String, 16).Calculated().MakeReadOnly());
  // A group code may equal a section code: only a single section's row is named.
  section.OnCalcFields = [sectionList](TZEKClientDataSet& ds) {
    if (sectionList == nullptr || !sectionList->Active() || ds.FieldByName("SECTIONTYPE").AsString() == "1") return;
    const std::string code = ds.FieldByName("SECTIONCODE").AsString();
    if (code.empty()) return;
    const TZEKValue name = sectionList->Lookup("SECTIONCODE", {TZEKValue::Text(code)}, "CNAME");
    // A code that the lookup does not find leaves SECTIONNAME unset.
    if (!name.IsNull()) ds.FieldByName("SECTIONNAME").SetAsString(name.AsString());
  };
  // Both detail sets are tied to the face by its three keys.
  for (auto* nested : {&element, &section}) nested->SetLinkFields("NODECODE;PRODUCTCODE;TICKETSTYLE");
  face.SetIndexFieldNames("TICKETSTYLE");
}

}  // namespace zek
