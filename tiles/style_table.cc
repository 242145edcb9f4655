/*
 * Maps style ids, per style kind, to zoom-sorted arrays of model styles and picks or builds the
 * style for a zoom. A table is filled from multi-zoom style messages, from style lists with
 * per-zoom indices, or lazily from a lazy table one id at a time under a mutex. Lookups pass
 * through stylesForStylingID, then ChooseStyle, then return the key style or a copied or
 * interpolated one memoized per id, zoom and off-bit flag. A kind an id leaves out gets a default
 * style from the id's first key zoom. KRVStyleTableResolver tries a local table before a global
 * one.
 */
#include "tiles/style_table.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "base/int32_array.h"
#include "base/internal_report.h"
#include "base/string_printf.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/pb_array.h"
#include "tiles/lazy_multi_zoom_style_table.h"

using krvcore::model::StyleID;
using krvcore::utils::krvutils::KRVx_StringPrintf;

namespace {

// One past the highest tile zoom: the minimum key zoom of an id without key zooms.
constexpr int32_t kNoKeyZoom = 23;
// The number of zooms, 1 to 22, each all-zooms style is given.
constexpr int32_t kZoomsForAllZoomsTable = 22;

// Returns the styles unchanged for the none type, for ids without key zooms and for non-empty
// arrays. Otherwise, for an id whose first key zoom is 12, a missing kind becomes a one-element
// array with the default style at zoom 12; if no default style is made, the array is empty but not
// null.
KRVModelStyleArrayPtr EnsureHasStyleForMinimumKeyZoom(KRVModelStyleArrayPtr styles, uint64_t type,
                                                      int32_t minimumKeyZoom) {
  if (type == KRVStyleTypeNone || minimumKeyZoom >= kNoKeyZoom || (styles && !styles->empty())) {
    return styles;
  }
  // A kind the id's multi-zoom style leaves out starts as an empty style at the id's first key
  // zoom, so features of that kind are neither dropped nor drawn below it.
  auto style = KRVModelStyle::defaultStyleForZoom(std::max(minimumKeyZoom, 1), type);
  auto array = std::make_shared<KRVModelStyleArray>();
  if (style) array->push_back(std::move(style));
  return array;
}

// Ids never recorded get kNoKeyZoom, which turns off the default-style synthesis above.
int32_t MinimumKeyZoomOf(const std::map<int64_t, int32_t>& zooms, int64_t styleID) {
  auto found = zooms.find(styleID);
  return found == zooms.end() ? kNoKeyZoom : found->second;
}

// The chosen style for a zoom: the exact key style, else the last one below it. position is the
// index of the first style above the zoom (the array's size when there is none).
struct Choice {
  const std::shared_ptr<KRVModelStyle>* chosen = nullptr;
  size_t position = 0;
  bool exact = false;
};

// Needs styles sorted by ascending zoom. For zooms [5, 10, 15]: zoom 10 gives 10, exact, position
// 1; zoom 12 gives 10 with position 2; zoom 3 gives no style, position 0; zoom 20 gives 15 with
// position 3, the size.
Choice ChooseStyle(const KRVModelStyleArray& styles, int32_t zoom) {
  Choice choice;
  for (choice.position = 0; choice.position < styles.size(); ++choice.position) {
    const auto& style = styles[choice.position];
    if (style->tileZoom() == zoom) {
      choice.chosen = &style;
      choice.exact = true;
      return choice;
    }
    if (style->tileZoom() > zoom) return choice;
    choice.chosen = &style;
  }
  return choice;
}

}  // namespace

KRVStyleEntry::KRVStyleEntry(const StyleID& stylingID, const KRVInt32Array& styleIndices)
    : stylingID_(stylingID), styleIndices_(styleIndices.copy()) {}

std::string KRVStyleEntry::description() const {
  return KRVx_StringPrintf(
      "KRVStyleEntry %p: stylingID: %lld indices: %s", static_cast<const void*>(this),
      static_cast<long long>(stylingID_.style_id), styleIndices_->stringValue().c_str());
}

// Ids and minimum key zooms are paired by position; entries past the shorter list are ignored, and
// a repeated id keeps its last zoom.
KRVStyleTable::KRVStyleTable(StylesMap stylesMap, std::vector<int64_t> orderedIDs,
                             const std::vector<int32_t>& minimumKeyZooms, bool isGlobalTable,
                             int32_t globalMapStyle)
    : idToStylesMap_(std::move(stylesMap)),
      orderedIDs_(std::move(orderedIDs)),
      isGlobalTable_(isGlobalTable),
      globalMapStyle_(globalMapStyle) {
  if (!orderedIDs_.empty() && !minimumKeyZooms.empty()) {
    for (size_t i = 0; i < orderedIDs_.size() && i < minimumKeyZooms.size(); ++i) {
      minimumKeyZooms_[orderedIDs_[i]] = minimumKeyZooms[i];
    }
  }
}

// The eager map stays empty; every lookup takes the lazy path.
KRVStyleTable::KRVStyleTable(std::shared_ptr<const KRVLazyMultiZoomStyleTable> lazyStyleTable,
                             bool isGlobalTable, int32_t globalMapStyle)
    : isGlobalTable_(isGlobalTable),
      lazyStyleTable_(std::move(lazyStyleTable)),
      globalMapStyle_(globalMapStyle) {}

// For each entry, zoom i gets the style at indices[i], retagged with zooms[i]; bad indices are
// reported and skipped, and the result is sorted by zoom. No minimum key zooms are recorded, so
// missing kinds are not synthesized. Only the id part of each styling id goes into orderedIDs_.
KRVStyleTable::KRVStyleTable(const std::vector<std::shared_ptr<KRVModelStyle>>& styles,
                             const KRVInt32Array& zooms,
                             const std::vector<std::shared_ptr<KRVStyleEntry>>& entries) {
  for (const auto& entry : entries) {
    const KRVInt32Array& indices = *entry->styleIndices();
    auto array = std::make_shared<KRVModelStyleArray>();
    for (uint64_t i = 0; i < zooms.count(); ++i) {
      // Reading past a short index list raises the array's range error, as callers expect.
      const int32_t k = indices.int32AtIndex(i);
      if (k < 0 || static_cast<uint64_t>(k) >= styles.size()) {
        KRV_REPORT_ERROR_INTERNAL(
            "StyleTable has KRVStyleEntry (%lld) with styleIndex (%llu) out of range:%d",
            static_cast<long long>(entry->stylingID().style_id), static_cast<unsigned long long>(i),
            k);
        continue;
      }
      array->push_back(styles[k]->copyWithTileZoom(zooms.int32AtIndex(i)));
    }
    std::stable_sort(array->begin(), array->end(),
                     [](const auto& a, const auto& b) { return a->tileZoom() < b->tileZoom(); });
    idToStylesMap_[entry->stylingID()] = std::move(array);
    orderedIDs_.push_back(entry->stylingID().style_id);
  }
}

namespace {

std::shared_ptr<KRVInt32Array> ZoomsOneToTwentyTwo() {
  std::array<int32_t, kZoomsForAllZoomsTable> zooms;
  for (int32_t i = 0; i < kZoomsForAllZoomsTable; ++i) zooms[i] = i + 1;
  return KRVInt32Array::arrayWithBuffer(zooms.data(), zooms.size());
}

// Each table gets a new number from the atomic counter, and style i gets id number * 1024 + i with
// type 0, mapped to style i at all 22 zooms, so ids differ between tables while each has fewer
// than 1024 styles.
std::vector<std::shared_ptr<KRVStyleEntry>> EntriesForAllZooms(size_t styleCount) {
  static std::atomic<int64_t> tableCounter{0};
  const int64_t tableNumber = ++tableCounter;
  std::vector<std::shared_ptr<KRVStyleEntry>> entries;
  for (size_t i = 0; i < styleCount; ++i) {
    auto indices = KRVInt32Array::arrayWithCount(kZoomsForAllZoomsTable, static_cast<int32_t>(i));
    entries.push_back(std::make_shared<KRVStyleEntry>(
        StyleID{tableNumber * 1024 + static_cast<int64_t>(i), 0}, *indices));
  }
  return entries;
}

}  // namespace

KRVStyleTable::KRVStyleTable(const std::vector<std::shared_ptr<KRVModelStyle>>& stylesForAllZooms)
    : KRVStyleTable(stylesForAllZooms, *ZoomsOneToTwentyTwo(),
                    EntriesForAllZooms(stylesForAllZooms.size())) {}

KRVStyleTable::~KRVStyleTable() = default;

std::shared_ptr<KRVStyleTable> KRVStyleTable::unpackedWithMultiZoomStyles(
    const std::vector<std::shared_ptr<KRVx_TVBCMultiZoomStyle>>& multiZoomStyles) {
  // Empty input shares the one empty table instead of building a new one.
  if (multiZoomStyles.empty()) return emptyStyleTable();
  return unpackedWithMultiZoomStyles(multiZoomStyles, 0);
}

std::shared_ptr<KRVStyleTable> KRVStyleTable::unpackedWithMultiZoomStyles(
    const KRVx_PBArray* multiZoomStyles) {
  std::vector<std::shared_ptr<KRVx_TVBCMultiZoomStyle>> styles;
  if (multiZoomStyles != nullptr) {
    for (const auto& object : multiZoomStyles->objects()) {
      if (auto style = std::dynamic_pointer_cast<KRVx_TVBCMultiZoomStyle>(object)) {
        styles.push_back(std::move(style));
      }
    }
  }
  return unpackedWithMultiZoomStyles(styles);
}

std::shared_ptr<KRVStyleTable> KRVStyleTable::unpackedWithMultiZoomStyles(
    const std::vector<std::shared_ptr<KRVx_TVBCMultiZoomStyle>>& multiZoomStyles,
    int32_t globalMapStyle) {
  // Ids keep message order, so style index i names the i-th message; a nonzero global map style
  // marks the table as global.
  StylesMap map;
  std::vector<int64_t> ids;
  std::vector<int32_t> minimumKeyZooms;
  for (const auto& message : multiZoomStyles) {
    int32_t minimumKeyZoom = kNoKeyZoom;
    ids.push_back(unpackMultiZoomStyle(*message, map, &minimumKeyZoom));
    minimumKeyZooms.push_back(minimumKeyZoom);
  }
  return std::make_shared<KRVStyleTable>(std::move(map), std::move(ids), minimumKeyZooms,
                                         globalMapStyle != 0, globalMapStyle);
}

// Sorts every key zoom's present styles into arrays by kind and stores one entry per kind that has
// any, overwriting an earlier entry for the same id and kind. The minimum key zoom covers all key
// zooms, whatever kinds they hold, and stays kNoKeyZoom without any.
int64_t KRVStyleTable::unpackMultiZoomStyle(const KRVx_TVBCMultiZoomStyle& multiZoomStyle,
                                            StylesMap& idToStyles, int32_t* minimumKeyZoom) {
  const auto styleID = static_cast<int64_t>(multiZoomStyle.id_p());
  int32_t minimum = kNoKeyZoom;
  std::array<KRVModelStyleArray, KRVStyleTypeRaster + 1> byKind;
  if (auto keyZooms = multiZoomStyle.keyZoomArray()) {
    for (const auto& object : keyZooms->objects()) {
      auto keyZoom = std::dynamic_pointer_cast<KRVx_TVBCKeyZoom>(object);
      if (!keyZoom) continue;
      minimum = std::min(minimum, keyZoom->zoom());
      // Index 0 is unused, so present is indexed by kind directly.
      const bool present[] = {false,
                              keyZoom->hasAreaStyle(),
                              keyZoom->hasLabelStyle(),
                              keyZoom->hasLineStyle(),
                              keyZoom->hasShaderOpStyle(),
                              keyZoom->hasVolumeStyle(),
                              keyZoom->hasRasterStyle()};
      for (uint64_t kind = KRVStyleTypeArea; kind <= KRVStyleTypeRaster; ++kind) {
        if (present[kind])
          byKind[kind].push_back(KRVModelStyle::unpackedWithKeyZoom(*keyZoom, kind));
      }
    }
  }
  for (uint64_t kind = KRVStyleTypeArea; kind <= KRVStyleTypeRaster; ++kind) {
    if (byKind[kind].empty()) continue;
    // The lookup walks each array upwards in zoom, but servers do not promise to send key zooms
    // in order; a stable sort keeps the message order among equal zooms.
    std::stable_sort(byKind[kind].begin(), byKind[kind].end(),
                     [](const auto& a, const auto& b) { return a->tileZoom() < b->tileZoom(); });
    idToStyles[StyleID{styleID, kind}] =
        std::make_shared<const KRVModelStyleArray>(std::move(byKind[kind]));
  }
  if (minimumKeyZoom != nullptr) *minimumKeyZoom = minimum;
  return styleID;
}

// Built once on first call and shared by every caller.
std::shared_ptr<KRVStyleTable> KRVStyleTable::emptyStyleTable() {
  static const std::shared_ptr<KRVStyleTable> table = std::make_shared<KRVStyleTable>(
      StylesMap{}, std::vector<int64_t>{}, std::vector<int32_t>{}, false, 0);
  return table;
}

bool KRVStyleTable::hasStyles() const {
  if (!idToStylesMap_.empty()) return true;
  // A lazy table counts as having styles while it holds any, parsed or not.
  return lazyStyleTable_ && lazyStyleTable_->numberOfStyles() > 0;
}

std::shared_ptr<const KRVStyleTable> KRVStyleTable::styleTableFromStyleTable(
    const std::shared_ptr<const KRVStyleTable>& localStyleTable,
    const std::shared_ptr<const KRVStyleTable>& globalStyleTable) {
  // A local table without styles adds nothing, so the global table is returned as is.
  if (!localStyleTable || !localStyleTable->hasStyles()) return globalStyleTable;
  return std::make_shared<KRVStyleTableResolver>(localStyleTable, globalStyleTable);
}

KRVModelStyleArrayPtr KRVStyleTable::stylesForStylingID(const StyleID& stylingID) const {
  if (!lazyStyleTable_) {
    auto found = idToStylesMap_.find(stylingID);
    KRVModelStyleArrayPtr styles = found == idToStylesMap_.end() ? nullptr : found->second;
    return EnsureHasStyleForMinimumKeyZoom(std::move(styles), stylingID.type,
                                           MinimumKeyZoomOf(minimumKeyZooms_, stylingID.style_id));
  }
  bool isError = false;
  auto styles = lazyStylesForStylingID(stylingID, &isError);
  // A recorded parse failure or the default id never triggers a parse; otherwise the id is parsed
  // once and looked up again.
  if (styles || isError || stylingID == KRVx_kStyleTable_DefaultStylingID) return styles;
  unpackLazyStylesForStylingID(stylingID);
  return lazyStylesForStylingID(stylingID, &isError);
}

KRVModelStyleArrayPtr KRVStyleTable::lazyStylesForStylingID(const StyleID& stylingID,
                                                            bool* outIsError) const {
  std::lock_guard<std::mutex> lock(lazyIDToStylesMapMutex_);
  *outIsError = false;
  KRVModelStyleArrayPtr styles;
  // A null value here marks a failed parse; an absent key only means the id or kind is not yet
  // known.
  auto found = lazyIDToStylesOrNullMap_.find(stylingID);
  if (found != lazyIDToStylesOrNullMap_.end()) {
    if (!found->second) {
      *outIsError = true;
      return nullptr;
    }
    styles = found->second;
  }
  return EnsureHasStyleForMinimumKeyZoom(
      std::move(styles), stylingID.type,
      MinimumKeyZoomOf(lazyIDMinimumKeyZooms_, stylingID.style_id));
}

void KRVStyleTable::unpackLazyStylesForStylingID(const StyleID& stylingID) const {
  // The lock covers the whole parse, so two threads cannot both parse the same id.
  std::lock_guard<std::mutex> lock(lazyIDToStylesMapMutex_);
  if (lazyIDToStylesOrNullMap_.count(stylingID) != 0) return;
  // An id is parsed once: a parse records its minimum key zoom and a failure marks every kind.
  // Kinds it does not define must not parse it again, which would also replace the arrays
  // (and so the key styles) that lookups have already handed out.
  if (lazyIDMinimumKeyZooms_.count(stylingID.style_id) != 0 ||
      lazyIDToStylesOrNullMap_.count(StyleID{stylingID.style_id, KRVStyleTypeArea}) != 0) {
    return;
  }
  const int64_t index = lazyStyleTable_->indexForStyleID(static_cast<uint64_t>(stylingID.style_id));
  if (index != KRVLazyMultiZoomStyleTable::kNotFound) {
    auto message = lazyStyleTable_->parseMultiZoomStyleAtIndex(static_cast<uint64_t>(index));
    // The parsed message must carry the requested id; otherwise the id is marked as failed.
    if (message && static_cast<int64_t>(message->id_p()) == stylingID.style_id) {
      int32_t minimumKeyZoom = kNoKeyZoom;
      unpackMultiZoomStyle(*message, lazyIDToStylesOrNullMap_, &minimumKeyZoom);
      lazyIDMinimumKeyZooms_[stylingID.style_id] = minimumKeyZoom;
      return;
    }
  }
  // Marked for every kind, so a style id that cannot be had costs one attempt only.
  for (uint64_t kind = KRVStyleTypeArea; kind <= KRVStyleTypeRaster; ++kind) {
    lazyIDToStylesOrNullMap_[StyleID{stylingID.style_id, kind}] = nullptr;
  }
}

// Without styles, only the default id gets a style. A zoom below every key style, or a style with
// both off bits honored, gives null.
std::shared_ptr<KRVModelStyle> KRVStyleTable::styleForStylingID(const StyleID& stylingID,
                                                                int32_t zoomLevel,
                                                                bool honorOffBits) const {
  auto styles = stylesForStylingID(stylingID);
  if (!styles) {
    return stylingID == KRVx_kStyleTable_DefaultStylingID ? KRVModelStyle::defaultStyle() : nullptr;
  }
  const Choice choice = ChooseStyle(*styles, zoomLevel);
  if (choice.chosen == nullptr) return nullptr;
  const KRVModelStyle& chosen = **choice.chosen;
  const bool fillOff = honorOffBits && chosen.fillOff();
  const bool strokeOff = honorOffBits && chosen.strokeOff();
  if (fillOff && strokeOff) return nullptr;
  const bool aboveLast = choice.position == styles->size();
  // A shared key style is handed out when no off bit applies and the zoom is a key zoom or above
  // the last. For keys [5, 10, 15], zoom 12 falls through and is interpolated between 10 and 15.
  if (!fillOff && !strokeOff && (choice.exact || aboveLast)) return *choice.chosen;

  std::lock_guard<std::mutex> lock(synthesizedMutex_);
  // The memo is a reference into the cache under the lock, filled on first use and kept for later
  // calls.
  auto& memo = synthesizedCache_[{stylingID, zoomLevel, honorOffBits}];
  if (!memo) {
    if (choice.exact) {
      memo = chosen.copyHonoringOffBits();
    } else if (aboveLast) {
      memo = chosen.copyHonoringOffBitsWithTileZoom(zoomLevel);
    } else {
      memo = KRVModelStyle::interpolatedStyleForTileZoom(zoomLevel, chosen,
                                                         *(*styles)[choice.position], honorOffBits);
    }
  }
  return memo;
}

bool KRVStyleTable::isStylingID(const StyleID& stylingID, int32_t zoomLevel) const {
  auto styles = stylesForStylingID(stylingID);
  if (!styles) return stylingID == KRVx_kStyleTable_DefaultStylingID;
  const Choice choice = ChooseStyle(*styles, zoomLevel);
  if (choice.chosen == nullptr) return false;
  // Unlike styleForStylingID this always looks at the off bits: only a chosen style with both fill
  // and stroke off reports false.
  return !((*choice.chosen)->fillOff() && (*choice.chosen)->strokeOff());
}

bool KRVStyleTable::isLocallyDefinedStylingID(const StyleID& stylingID) const {
  // A global table never counts as locally defined.
  if (isGlobalTable_) return false;
  return stylesForStylingID(stylingID) != nullptr;
}

StyleID KRVStyleTable::stylingIDForStyleIndex(int32_t styleIndex, uint64_t type) const {
  // The lazy table's index range is tried first; a negative or out-of-range index gives the
  // default id.
  if (styleIndex >= 0 && lazyStyleTable_ &&
      lazyStyleTable_->numberOfStyles() > static_cast<uint64_t>(styleIndex)) {
    return {static_cast<int64_t>(lazyStyleTable_->styleIDAtIndex(styleIndex)), type};
  }
  if (styleIndex >= 0 && static_cast<size_t>(styleIndex) < orderedIDs_.size()) {
    return {orderedIDs_[styleIndex], type};
  }
  return KRVx_kStyleTable_DefaultStylingID;
}

std::string KRVStyleTable::description() const {
  if (lazyStyleTable_) {
    size_t parsed = 0;
    {
      std::lock_guard<std::mutex> lock(lazyIDToStylesMapMutex_);
      // Counts parsed entries, one per kind plus failure markers, not distinct ids.
      parsed = lazyIDToStylesOrNullMap_.size();
    }
    return KRVx_StringPrintf(
        "KRVStyleTable %p: lazy styles: %llu parsed styles: %zu", static_cast<const void*>(this),
        static_cast<unsigned long long>(lazyStyleTable_->numberOfStyles()), parsed);
  }
  return KRVx_StringPrintf("KRVStyleTable %p: styleIDs: %zu styles: %zu",
                           static_cast<const void*>(this), orderedIDs_.size(),
                           idToStylesMap_.size());
}

std::shared_ptr<KRVModelStyleIcon> KRVStyleTable::styleIconForStylingID(const StyleID& stylingID,
                                                                        int zoomLevel) const {
  auto style = styleForStylingID(stylingID, zoomLevel);
  return style ? style->icon() : nullptr;
}

// The base table is empty and takes the global table's map style; the resolver's
// stylesForStylingID tries the local table, then the global one.
KRVStyleTableResolver::KRVStyleTableResolver(std::shared_ptr<const KRVStyleTable> localStyleTable,
                                             std::shared_ptr<const KRVStyleTable> globalStyleTable)
    : KRVStyleTable(StylesMap{}, std::vector<int64_t>{}, std::vector<int32_t>{}, false,
                    globalStyleTable ? globalStyleTable->globalMapStyle() : 0),
      localTable_(std::move(localStyleTable)),
      globalTable_(std::move(globalStyleTable)) {}

KRVModelStyleArrayPtr KRVStyleTableResolver::stylesForStylingID(const StyleID& stylingID) const {
  if (localTable_) {
    if (auto styles = localTable_->stylesForStylingID(stylingID)) return styles;
  }
  return globalTable_ ? globalTable_->stylesForStylingID(stylingID) : nullptr;
}

bool KRVStyleTableResolver::isLocallyDefinedStylingID(const StyleID& stylingID) const {
  return localTable_ && localTable_->isLocallyDefinedStylingID(stylingID);
}

std::string KRVStyleTableResolver::description() const {
  return KRVx_StringPrintf("KRVStyleTableResolver %p: table: %s globalTable: %s",
                           static_cast<const void*>(this),
                           localTable_ ? localTable_->description().c_str() : "(null)",
                           globalTable_ ? globalTable_->description().c_str() : "(null)");
}
