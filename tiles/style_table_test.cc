// Style tables built from multi-zoom style messages and from style lists: lookups at key zooms,
// between them and above them, off bits, missing kinds, resolvers and lazily parsed tables.

#include "tiles/style_table.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <thread>

#include "base/int32_array.h"
#include "model/label_element.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/pb_array.h"
#include "tiles/lazy_multi_zoom_style_table.h"
#include "tiles/model_style_icon.h"

using krvcore::model::StyleID;

namespace {

// Builds one key zoom whose area style uses the fill colour for both the fill and its single
// stroke, so one colour value checks both. With strokeOff set, the key style keeps its stroke and
// only the off bit marks it.
std::shared_ptr<KRVx_TVBCKeyZoom> AreaKeyZoom(int32_t zoom, uint32_t fill, int32_t strokeWidth,
                                              bool strokeOff = false) {
  auto stroke = KRVx_TVBCStrokeStyle::message();
  stroke->setColorArgb(fill);
  stroke->setWidth(strokeWidth);
  auto area = KRVx_TVBCAreaStyle::message();
  area->setFillColorArgb(fill);
  area->setStrokeStyleArray(KRVx_PBArray::arrayWithObjects({stroke}));
  if (strokeOff) area->setStrokeOff(true);
  auto keyZoom = KRVx_TVBCKeyZoom::message();
  keyZoom->setZoom(zoom);
  keyZoom->setAreaStyle(area);
  return keyZoom;
}

// Builds one key zoom with a single line stroke of width 8 and an optional off bit. The off bit
// lets the tests check the hidden and fill-only paths of lookups.
std::shared_ptr<KRVx_TVBCKeyZoom> LineKeyZoom(int32_t zoom, bool off) {
  auto line = KRVx_TVBCLineStyle::message();
  auto stroke = KRVx_TVBCStrokeStyle::message();
  stroke->setWidth(8);
  line->setStrokeStyleArray(KRVx_PBArray::arrayWithObjects({stroke}));
  if (off) line->setOff(true);
  auto keyZoom = KRVx_TVBCKeyZoom::message();
  keyZoom->setZoom(zoom);
  keyZoom->setLineStyle(line);
  return keyZoom;
}

// The key-zoom array is created only when there is at least one key zoom. An id with no key zooms
// therefore reaches the table with the field unset rather than holding an empty array.
std::shared_ptr<KRVx_TVBCMultiZoomStyle> MultiZoomStyle(
    uint64_t id, std::vector<std::shared_ptr<KRVx_TVBCKeyZoom>> keyZooms) {
  auto style = KRVx_TVBCMultiZoomStyle::message();
  style->setId_p(id);
  std::vector<PBObjectPtr> objects(keyZooms.begin(), keyZooms.end());
  if (!objects.empty()) {
    style->setKeyZoomArray(
        std::dynamic_pointer_cast<KRVx_PBMutableArray>(KRVx_PBArray::arrayWithObjects({})));
    for (const auto& object : objects) style->keyZoomArray()->addObject(object);
  }
  return style;
}

// Matches the id 42 that the area helpers are packed under, paired with the area kind.
constexpr StyleID kArea{42, KRVStyleTypeArea};

}  // namespace

// Key zooms 10 and 14 give these expectations. Below 10 there is no style. At 10 and 14 the stored
// key styles themselves are returned. Zooms between them get new styles stamped with the asked
// zoom. Above 14 the zoom-14 key style is returned unchanged, still stamped 14.
TEST_CASE("Lookups pick the key style, interpolate between key zooms and extend the last") {
  // Servers may send key zooms in any order; the table answers the same.
  const bool reversedCases[] = {false, true};
  for (bool reversed : reversedCases) {
    CAPTURE(reversed);
    std::vector<std::shared_ptr<KRVx_TVBCKeyZoom>> keyZooms = {AreaKeyZoom(10, 0xFF000000, 16),
                                                               AreaKeyZoom(14, 0xFFFFFFFF, 32)};
    if (reversed) std::reverse(keyZooms.begin(), keyZooms.end());
    auto table = KRVStyleTable::unpackedWithMultiZoomStyles({MultiZoomStyle(42, keyZooms)});

    auto styles = table->stylesForStylingID(kArea);
    REQUIRE(styles);
    REQUIRE(styles->size() == 2);
    CHECK((*styles)[0]->tileZoom() == 10);
    CHECK((*styles)[1]->tileZoom() == 14);

    CHECK_FALSE(table->styleForStylingID(kArea, 9));
    CHECK(table->styleForStylingID(kArea, 10) == (*styles)[0]);
    auto mid = table->styleForStylingID(kArea, 11);
    REQUIRE(mid);
    CHECK(mid->tileZoom() == 11);
    // Zoom 11 sits a quarter of the way from 10 to 14. The expected fill 0x3F per channel likewise
    // sits about a quarter of the way from 0x00 to 0xFF. The width value pins the table's own
    // stroke rule.
    CHECK(mid->fillColors() == std::vector<uint32_t>{0xFF3F3F3F});
    CHECK(mid->strokes()[0].width_eighths_ == 17);
    // Pointer equality shows that the second lookup at zoom 11 returns the memoized style, not a
    // fresh copy.
    CHECK(table->styleForStylingID(kArea, 11) == mid);  // made once, then remembered
    CHECK(table->styleForStylingID(kArea, 12)->tileZoom() == 12);
    CHECK(table->styleForStylingID(kArea, 14) == (*styles)[1]);
    CHECK(table->styleForStylingID(kArea, 18) == (*styles)[1]);
    CHECK(table->styleForStylingID(kArea, 18)->tileZoom() == 14);
    CHECK(table->isStylingID(kArea, 12));
    CHECK_FALSE(table->isStylingID(kArea, 9));
  }
}

// Sorting by zoom moves zoom 8 to the front, but the two zoom-12 styles keep fills 2 then 3 as in
// the message. The sort must stay stable.
TEST_CASE("Equal key zooms keep their message order") {
  auto table = KRVStyleTable::unpackedWithMultiZoomStyles(
      {MultiZoomStyle(42, {AreaKeyZoom(12, 0xFF000002, 8), AreaKeyZoom(8, 0xFF000001, 8),
                           AreaKeyZoom(12, 0xFF000003, 8)})});
  auto styles = table->stylesForStylingID(kArea);
  REQUIRE(styles->size() == 3);
  CHECK((*styles)[0]->fillColors()[0] == 0xFF000001);
  CHECK((*styles)[1]->fillColors()[0] == 0xFF000002);
  CHECK((*styles)[2]->fillColors()[0] == 0xFF000003);
}

// Two cases are covered. Area id 42 turns its stroke off at 14, so lookups there get a fill-only
// copy. Line id 7 is off at 14, so it vanishes from 14 upwards unless off bits are ignored.
TEST_CASE("Off bits make fill-only copies or hide the style") {
  auto table = KRVStyleTable::unpackedWithMultiZoomStyles(
      {MultiZoomStyle(42, {AreaKeyZoom(10, 0xFF000000, 16), AreaKeyZoom(14, 0xFFFFFFFF, 32, true)}),
       MultiZoomStyle(7, {LineKeyZoom(10, false), LineKeyZoom(14, true)})});

  auto at14 = table->styleForStylingID(kArea, 14);
  REQUIRE(at14);
  CHECK(at14->tileZoom() == 14);
  CHECK(at14->strokes().empty());
  CHECK(at14->componentFlags() == KRVModelStyle::kComponentFillColors);
  CHECK(table->styleForStylingID(kArea, 14) == at14);
  // Unlike an extension without off bits, which returns the key style stamped 14, the fill-only
  // copy made above the last key zoom carries the asked zoom 18.
  auto at18 = table->styleForStylingID(kArea, 18);
  CHECK(at18->tileZoom() == 18);
  CHECK(at18->strokes().empty());
  // Without honouring, the key style itself.
  auto raw = table->styleForStylingID(kArea, 14, false);
  CHECK(raw->strokes().size() == 1);
  CHECK(raw != at14);

  const StyleID line{7, KRVStyleTypeLine};
  // Zoom 12 lies between the visible key at 10 and the off key at 14, yet it still resolves to a
  // style.
  CHECK(table->styleForStylingID(line, 12));
  CHECK_FALSE(table->styleForStylingID(line, 14));
  CHECK_FALSE(table->styleForStylingID(line, 20));
  CHECK(table->styleForStylingID(line, 14, false));
  CHECK(table->isStylingID(line, 12));
  CHECK_FALSE(table->isStylingID(line, 14));
  CHECK_FALSE(table->isStylingID(line, 16));
}

// Id 7 defines only lines, with key zooms at 12 and 15. Asking for its label kind yields one
// default label style at 12. That style has no components and counts as locally defined.
TEST_CASE("A kind the multi-zoom style leaves out starts empty at the id's first key zoom") {
  auto table = KRVStyleTable::unpackedWithMultiZoomStyles(
      {MultiZoomStyle(7, {LineKeyZoom(12, false), LineKeyZoom(15, false)})});
  const StyleID label{7, KRVStyleTypeLabel};
  auto styles = table->stylesForStylingID(label);
  REQUIRE(styles);
  REQUIRE(styles->size() == 1);
  CHECK((*styles)[0] == KRVModelStyle::defaultStyleForZoom(12, KRVStyleTypeLabel));
  CHECK_FALSE(table->styleForStylingID(label, 11));
  auto style = table->styleForStylingID(label, 13);
  REQUIRE(style);
  CHECK(style->componentFlags() == 0);
  CHECK(table->isLocallyDefinedStylingID(label));

  // An id the table does not know has no style at all; the default id has the default style.
  CHECK_FALSE(table->stylesForStylingID({99, KRVStyleTypeLine}));
  CHECK_FALSE(table->styleForStylingID({99, KRVStyleTypeLine}, 12));
  CHECK_FALSE(table->isStylingID({99, KRVStyleTypeLine}, 12));
  CHECK_FALSE(table->isLocallyDefinedStylingID({99, KRVStyleTypeLine}));
  // The default styling ID resolves to the default style even though this table never lists it.
  CHECK(table->styleForStylingID(KRVx_kStyleTable_DefaultStylingID, 12) ==
        KRVModelStyle::defaultStyle());
  CHECK(table->isStylingID(KRVx_kStyleTable_DefaultStylingID, 12));
}

// The cases cover four indices. Index 0 maps to id 5 and index 1 to id 9, even though id 9 has no
// key zooms. Indices past the two ids, or negative ones, map to the default ID. The requested type
// is passed through into the answer unchanged.
TEST_CASE("Style indices map to styling IDs in source order") {
  auto table = KRVStyleTable::unpackedWithMultiZoomStyles(
      {MultiZoomStyle(5, {LineKeyZoom(10, false)}), MultiZoomStyle(9, {})});
  const struct {
    int32_t index;
    uint64_t type;
    StyleID expected;
  } cases[] = {{0, 3, {5, 3}},
               {1, 2, {9, 2}},
               {2, 3, KRVx_kStyleTable_DefaultStylingID},
               {-1, 3, KRVx_kStyleTable_DefaultStylingID}};
  for (const auto& c : cases) {
    CAPTURE(c.index);
    CHECK(table->stylingIDForStyleIndex(c.index, c.type) == c.expected);
  }
  // Both ids are counted, but only id 5 contributes a stored style array, so the description reads
  // "styleIDs: 2 styles: 1".
  CHECK(table->description().find(": styleIDs: 2 styles: 1") != std::string::npos);
  CHECK_FALSE(table->isGlobalTable());
  // Map style 3 is not 0, so the table is global.
  CHECK(KRVStyleTable::unpackedWithMultiZoomStyles({MultiZoomStyle(5, {})}, 3)->isGlobalTable());
}

TEST_CASE("A resolver shows a tile's own styles before the global ones") {
  auto global = KRVStyleTable::unpackedWithMultiZoomStyles(
      {MultiZoomStyle(42, {AreaKeyZoom(10, 0xFF0000FF, 8)}),
       MultiZoomStyle(7, {LineKeyZoom(10, false)})},
      4);
  // An empty message list yields the one shared empty table. Combining it with a global table
  // returns that global table itself, with no resolver in between.
  auto empty = KRVStyleTable::unpackedWithMultiZoomStyles(
      std::vector<std::shared_ptr<KRVx_TVBCMultiZoomStyle>>{});
  CHECK(empty == KRVStyleTable::emptyStyleTable());
  CHECK(KRVStyleTable::styleTableFromStyleTable(empty, global) == global);

  auto local = KRVStyleTable::unpackedWithMultiZoomStyles(
      {MultiZoomStyle(42, {AreaKeyZoom(10, 0xFFFF0000, 8)})});
  auto resolver = KRVStyleTable::styleTableFromStyleTable(local, global);
  REQUIRE(resolver != global);
  // The resolver reports the global table's map style 4, but it is not itself a global table.
  CHECK(resolver->globalMapStyle() == 4);
  CHECK_FALSE(resolver->isGlobalTable());
  CHECK(resolver->styleForStylingID(kArea, 12)->fillColors()[0] == 0xFFFF0000);
  CHECK(resolver->styleForStylingID({7, KRVStyleTypeLine}, 12));
  CHECK(resolver->isLocallyDefinedStylingID(kArea));
  CHECK_FALSE(resolver->isLocallyDefinedStylingID({7, KRVStyleTypeLine}));
  CHECK_FALSE(global->isLocallyDefinedStylingID({7, KRVStyleTypeLine}));
  // Asked for index 0, the resolver answers the default ID rather than an id from either of its
  // tables.
  CHECK(resolver->stylingIDForStyleIndex(0, 1) == KRVx_kStyleTable_DefaultStylingID);
  CHECK(resolver->description().find("globalTable: KRVStyleTable") != std::string::npos);
}

// Entry index i puts style good[i] at zoom zooms[i]. With zooms {16,4,10} and good {2,0,1}, that
// gives 16→fill 3, 4→fill 1 and 10→fill 2, sorted to 4, 10, 16. For bad {5,0,-1}, out-of-range
// indices 5 and -1 are dropped, leaving only style 0 at zoom 4.
TEST_CASE("Tables from style lists copy each style to its zoom and skip bad indices") {
  auto makeStyle = [](uint32_t fill) {
    return std::make_shared<KRVModelStyle>(
        KRVModelStyle::kComponentFillColors, std::vector<uint32_t>{fill},
        std::vector<krvcore::model::Stroke>{}, krvcore::model::TextStyle{},
        krvcore::model::TextBoxStyle{}, krvcore::model::Stroke{}, nullptr, 0, 0,
        kKRVModelStyle_ClientGeneratedZoom);
  };
  std::vector<std::shared_ptr<KRVModelStyle>> styles = {makeStyle(1), makeStyle(2), makeStyle(3)};
  const int32_t zoomValues[] = {16, 4, 10};
  auto zooms = KRVInt32Array::arrayWithBuffer(zoomValues, 3);
  const int32_t good[] = {2, 0, 1};
  const int32_t bad[] = {5, 0, -1};
  std::vector<std::shared_ptr<KRVStyleEntry>> entries = {
      std::make_shared<KRVStyleEntry>(StyleID{100, 1}, *KRVInt32Array::arrayWithBuffer(good, 3)),
      std::make_shared<KRVStyleEntry>(StyleID{101, 1}, *KRVInt32Array::arrayWithBuffer(bad, 3))};
  KRVStyleTable table(styles, *zooms, entries);

  auto first = table.stylesForStylingID({100, 1});
  REQUIRE(first->size() == 3);
  // Sorted by zoom: style 0 at 4, style 1 at 10, style 2 at 16.
  CHECK((*first)[0]->fillColors()[0] == 1);
  CHECK((*first)[0]->tileZoom() == 4);
  CHECK((*first)[1]->tileZoom() == 10);
  CHECK((*first)[2]->fillColors()[0] == 3);
  CHECK((*first)[2]->tileZoom() == 16);
  auto second = table.stylesForStylingID({101, 1});
  REQUIRE(second->size() == 1);
  CHECK((*second)[0]->tileZoom() == 4);
  // Style indices follow entry order, so index 1 is the second entry's ID, 101.
  CHECK(table.stylingIDForStyleIndex(1, 1) == StyleID{101, 1});

  // A short index list is a caller error the array reports by raising.
  const int32_t shortList[] = {0};
  std::vector<std::shared_ptr<KRVStyleEntry>> shortEntries = {std::make_shared<KRVStyleEntry>(
      StyleID{102, 1}, *KRVInt32Array::arrayWithBuffer(shortList, 1))};
  CHECK_THROWS_AS(KRVStyleTable(styles, *zooms, shortEntries), platform::Exception);
}

// Each style list gets its own block of styling IDs. Block starts are multiples of 1024, and the
// second table starts 1024 above the first. Within a block, list position i adds i to the start.
TEST_CASE("Tables for all zooms give each list its own styling IDs") {
  auto style = KRVModelStyle::defaultStyleForZoom(3, KRVStyleTypeArea);
  KRVStyleTable first(std::vector<std::shared_ptr<KRVModelStyle>>{style, style});
  KRVStyleTable second(std::vector<std::shared_ptr<KRVModelStyle>>{style});
  const StyleID a = first.stylingIDForStyleIndex(0, 0);
  const StyleID b = first.stylingIDForStyleIndex(1, 0);
  const StyleID c = second.stylingIDForStyleIndex(0, 0);
  CHECK(b.style_id == a.style_id + 1);
  CHECK(a.style_id % 1024 == 0);
  CHECK(c.style_id == a.style_id + 1024);
  // Every zoom from 1 to 22 resolves to a style stamped with that zoom. Zoom 0 lies outside the
  // range and resolves to nothing.
  for (int32_t zoom = 1; zoom <= 22; ++zoom) {
    CAPTURE(zoom);
    auto found = first.styleForStylingID(a, zoom);
    REQUIRE(found);
    CHECK(found->tileZoom() == zoom);
  }
  CHECK_FALSE(first.styleForStylingID(a, 0));
}

// The label key zoom at 10 carries an icon. An element without its own icon borrows the style's
// icon at 12 and gets nothing at 9, below the key zoom. An element with its own icon keeps it. A
// text element gets no icon even under the same styling ID.
TEST_CASE("A label element's icon comes from its style when it has none of its own") {
  auto label = KRVx_TVBCLabelStyle::message();
  auto iconStyle = KRVx_TVBCIconStyle::message();
  iconStyle->setIconUrl("poi.png");
  label->setIconArray(KRVx_PBArray::arrayWithObjects({iconStyle}));
  auto keyZoom = KRVx_TVBCKeyZoom::message();
  keyZoom->setZoom(10);
  keyZoom->setLabelStyle(label);
  auto table = KRVStyleTable::unpackedWithMultiZoomStyles({MultiZoomStyle(8, {keyZoom})});
  const StyleID labelID{8, KRVStyleTypeLabel};

  using krvcore::model::LabelElement;
  auto styleIcon = table->styleForStylingID(labelID, 12)->icon();
  REQUIRE(styleIcon);
  LabelElement fromStyle(LabelElement::kIcon, std::string(), labelID, 0, nullptr);
  CHECK(fromStyle.IconWithStyleTable(table.get(), 12) == styleIcon);
  CHECK_FALSE(fromStyle.IconWithStyleTable(table.get(), 9));
  auto own = std::make_shared<KRVModelStyleIcon>("own.png", 1, 0);
  LabelElement withOwn(LabelElement::kIcon, std::string(), labelID, 0, own);
  CHECK(withOwn.IconWithStyleTable(table.get(), 12) == own);
  auto text = LabelElement::MakeTextElement("Main St", labelID);
  CHECK_FALSE(text.IconWithStyleTable(table.get(), 12));
}

namespace {

// The style array is created on first insertion, so an empty list serializes a table without the
// field.
platform::Data SerializedTable(const std::vector<std::shared_ptr<KRVx_TVBCMultiZoomStyle>>& list) {
  auto table = KRVx_TVBCMultiZoomStyleTable::message();
  for (const auto& style : list) {
    if (!table->multiZoomStyleArray()) {
      table->setMultiZoomStyleArray(
          std::dynamic_pointer_cast<KRVx_PBMutableArray>(KRVx_PBArray::arrayWithObjects({})));
    }
    table->multiZoomStyleArray()->addObject(style);
  }
  return table->data();
}

}  // namespace

// The key zooms are serialized in the order 14 then 10. Lazy parsing must sort them just like the
// eager path, so the zoom-11 fill matches the eager test.
TEST_CASE("A lazy table parses each styling ID on first use, out-of-order key zooms included") {
  auto bytes = SerializedTable(
      {MultiZoomStyle(42, {AreaKeyZoom(14, 0xFFFFFFFF, 32), AreaKeyZoom(10, 0xFF000000, 16)}),
       MultiZoomStyle(7, {LineKeyZoom(12, false)})});
  auto lazy = KRVLazyMultiZoomStyleTable::parseFromData(bytes);
  KRVStyleTable table(lazy, true, 2);
  CHECK(table.isGlobalTable());
  CHECK(table.globalMapStyle() == 2);
  // Right after construction the description shows both ids of the list known and none parsed yet.
  // Index lookups then work from the list alone.
  CHECK(table.description().find(": lazy styles: 2 parsed styles: 0") != std::string::npos);

  CHECK(table.stylingIDForStyleIndex(1, 3) == StyleID{7, 3});
  CHECK(table.stylingIDForStyleIndex(2, 3) == KRVx_kStyleTable_DefaultStylingID);
  CHECK_FALSE(table.isLocallyDefinedStylingID(kArea));  // global tables define nothing locally

  auto mid = table.styleForStylingID(kArea, 11);
  REQUIRE(mid);
  CHECK(mid->fillColors() == std::vector<uint32_t>{0xFF3F3F3F});
  CHECK(table.styleForStylingID(kArea, 10)->tileZoom() == 10);
  CHECK(table.styleForStylingID(kArea, 16)->tileZoom() == 14);
  // Only id 42 was parsed: its area array.
  CHECK(table.description().find("parsed styles: 1") != std::string::npos);
  // A kind id 42 leaves out starts at its first key zoom.
  CHECK(table.styleForStylingID({42, KRVStyleTypeLine}, 10));
  CHECK_FALSE(table.styleForStylingID({42, KRVStyleTypeLine}, 9));

  // An id absent from the list is marked for all six kinds at once.
  CHECK_FALSE(table.stylesForStylingID({1234, KRVStyleTypeArea}));
  CHECK(table.description().find("parsed styles: 7") != std::string::npos);
  for (uint64_t kind = 1; kind <= 6; ++kind) {
    CHECK_FALSE(table.stylesForStylingID({1234, kind}));
  }
  CHECK(table.description().find("parsed styles: 7") != std::string::npos);
  CHECK(table.styleForStylingID(KRVx_kStyleTable_DefaultStylingID, 5) ==
        KRVModelStyle::defaultStyle());
}

// Id 42 asked with the none kind, and id 8 with no key zooms, both miss. Neither miss may reparse
// id 42, or its area style would be replaced by a new pointer.
TEST_CASE("A lazy table parses a styling ID once, whatever kinds are asked of it") {
  // Id 42 defines an area; id 8 has no key zooms, so no kind of it resolves to a style.
  auto bytes = SerializedTable(
      {MultiZoomStyle(42, {AreaKeyZoom(10, 0xFF000000, 16)}), MultiZoomStyle(8, {})});
  KRVStyleTable table(KRVLazyMultiZoomStyleTable::parseFromData(bytes), true, 2);
  auto keyStyle = table.styleForStylingID(kArea, 10);
  REQUIRE(keyStyle);
  const StyleID unknownKinds[] = {{42, KRVStyleTypeNone}, {8, KRVStyleTypeArea}};
  for (const StyleID& id : unknownKinds) {
    CAPTURE(id.style_id);
    CHECK_FALSE(table.stylesForStylingID(id));
    CHECK_FALSE(table.styleForStylingID(id, 12));
  }
  // Still the key style handed out first: id 42 was not parsed again.
  CHECK(table.stylesForStylingID(kArea)->front() == keyStyle);
  CHECK(table.styleForStylingID(kArea, 10) == keyStyle);
}

// The list index only reads the entry and its id, 77, which succeeds. The full parse of that entry
// fails. The table then records a failed parse for all six kinds, so the description reports 6,
// and none of the kinds resolves or is visible.
TEST_CASE("A lazy style whose bytes do not parse resolves to nothing for every kind") {
  // Table field 1 holding a style with id 77 and a key-zoom field whose bytes are no message.
  const uint8_t bytes[] = {0x0A, 0x0E, 0x09, 77, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x03, 0x0F, 0xFF, 0xFF};
  auto lazy = KRVLazyMultiZoomStyleTable::parseFromData(platform::Data(bytes, sizeof bytes));
  REQUIRE(lazy->numberOfStyles() == 1);
  CHECK(lazy->styleIDAtIndex(0) == 77);
  CHECK_FALSE(lazy->parseMultiZoomStyleAtIndex(0));

  KRVStyleTable table(lazy, true, 1);
  for (uint64_t kind = 1; kind <= 6; ++kind) {
    CAPTURE(kind);
    CHECK_FALSE(table.styleForStylingID({77, kind}, 12));
    CHECK_FALSE(table.isStylingID({77, kind}, 12));
  }
  CHECK(table.description().find("parsed styles: 6") != std::string::npos);
}

// Four threads ask for zooms 8 to 18 on one lazily parsed table. The vectors compare pointers, so
// every thread must receive the same parsed key styles and the same memoized in-between styles.
TEST_CASE("Concurrent lookups on one table agree on every style they make") {
  auto bytes = SerializedTable(
      {MultiZoomStyle(42, {AreaKeyZoom(10, 0xFF000000, 16), AreaKeyZoom(14, 0xFFFFFFFF, 32)})});
  KRVStyleTable table(KRVLazyMultiZoomStyleTable::parseFromData(bytes), true, 1);
  constexpr int kThreads = 4;
  std::vector<std::vector<std::shared_ptr<KRVModelStyle>>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&table, &seen, i] {
      for (int32_t zoom = 8; zoom <= 18; ++zoom) {
        seen[i].push_back(table.styleForStylingID(kArea, zoom));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 1; i < kThreads; ++i) CHECK(seen[i] == seen[0]);
  // Slot 0 is zoom 8, below the first key zoom 10, so it holds nothing. Slot 3 is zoom 11, a made
  // style.
  CHECK_FALSE(seen[0][0]);
  CHECK(seen[0][3]->tileZoom() == 11);
}
