#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "model/style_icon_source.h"
#include "model/style_id.h"
#include "model/style_table_ids.h"
#include "tiles/model_style.h"

class KRVInt32Array;
class KRVLazyMultiZoomStyleTable;
class KRVx_PBArray;
class KRVx_TVBCMultiZoomStyle;

// The key-zoom styles of one styling ID, ascending in tile zoom. Shared and never changed.
using KRVModelStyleArray = std::vector<std::shared_ptr<KRVModelStyle>>;
using KRVModelStyleArrayPtr = std::shared_ptr<const KRVModelStyleArray>;

// The styles of one styling ID in a table made from a style list: one style index per zoom of
// the table's zoom list.
class KRVStyleEntry {
 public:
  // The indices are copied.
  KRVStyleEntry(const krvcore::model::StyleID& stylingID, const KRVInt32Array& styleIndices);

  const krvcore::model::StyleID& stylingID() const { return stylingID_; }
  const std::shared_ptr<KRVInt32Array>& styleIndices() const { return styleIndices_; }
  std::string description() const;

 private:
  krvcore::model::StyleID stylingID_;
  std::shared_ptr<KRVInt32Array> styleIndices_;
};

// Answers what a feature with a styling ID looks like at a tile zoom: the key-zoom style itself,
// a style between two key zooms, or the last key style extended upwards. Tables are shared
// between the tile queues, the labelling worker and the main thread; apart from the lazily
// parsed styles and the memo of made styles they never change after construction.
class KRVStyleTable : public krvcore::model::StyleIconSource {
 public:
  using StylesMap = std::map<krvcore::model::StyleID, KRVModelStyleArrayPtr>;

  // Eager table; takes the map and ids over. minimumKeyZooms is parallel to orderedIDs.
  KRVStyleTable(StylesMap stylesMap, std::vector<int64_t> orderedIDs,
                const std::vector<int32_t>& minimumKeyZooms, bool isGlobalTable,
                int32_t globalMapStyle);
  // Lazy table over the unparsed style list.
  KRVStyleTable(std::shared_ptr<const KRVLazyMultiZoomStyleTable> lazyStyleTable,
                bool isGlobalTable, int32_t globalMapStyle);
  // Style k of styles at zoom zooms[i] for an entry whose index i is k. Each entry must carry at
  // least as many indices as there are zooms.
  KRVStyleTable(const std::vector<std::shared_ptr<KRVModelStyle>>& styles,
                const KRVInt32Array& zooms,
                const std::vector<std::shared_ptr<KRVStyleEntry>>& entries);
  // Style i applies at every zoom 1..22 under a styling ID made for this table.
  explicit KRVStyleTable(const std::vector<std::shared_ptr<KRVModelStyle>>& stylesForAllZooms);
  ~KRVStyleTable() override;
  KRVStyleTable(const KRVStyleTable&) = delete;
  KRVStyleTable& operator=(const KRVStyleTable&) = delete;

  // A tile's own styles; the shared empty table when there are none.
  static std::shared_ptr<KRVStyleTable> unpackedWithMultiZoomStyles(
      const std::vector<std::shared_ptr<KRVx_TVBCMultiZoomStyle>>& multiZoomStyles);
  // The same from a repeated message field (null counts as empty).
  static std::shared_ptr<KRVStyleTable> unpackedWithMultiZoomStyles(
      const KRVx_PBArray* multiZoomStyles);
  // Global when globalMapStyle is not 0.
  static std::shared_ptr<KRVStyleTable> unpackedWithMultiZoomStyles(
      const std::vector<std::shared_ptr<KRVx_TVBCMultiZoomStyle>>& multiZoomStyles,
      int32_t globalMapStyle);
  // Adds the styles of one message to the map (per kind, ascending in tile zoom) and answers its
  // id; minimumKeyZoom receives its smallest key zoom (23 without key zooms).
  static int64_t unpackMultiZoomStyle(const KRVx_TVBCMultiZoomStyle& multiZoomStyle,
                                      StylesMap& idToStyles, int32_t* minimumKeyZoom);
  static std::shared_ptr<KRVStyleTable> emptyStyleTable();
  // The global table itself when the local one holds no styles, else a resolver of the two.
  static std::shared_ptr<const KRVStyleTable> styleTableFromStyleTable(
      const std::shared_ptr<const KRVStyleTable>& localStyleTable,
      const std::shared_ptr<const KRVStyleTable>& globalStyleTable);

  // The styles of a styling ID sorted by tile zoom, or null when the table does not know it.
  virtual KRVModelStyleArrayPtr stylesForStylingID(const krvcore::model::StyleID& stylingID) const;
  std::shared_ptr<KRVModelStyle> styleForStylingID(const krvcore::model::StyleID& stylingID,
                                                   int32_t zoomLevel,
                                                   bool honorOffBits = true) const;
  // Whether the styling ID is visible at a zoom (isStylingID:visibleAtZoomLevel:).
  bool isStylingID(const krvcore::model::StyleID& stylingID, int32_t zoomLevel) const;
  virtual bool isLocallyDefinedStylingID(const krvcore::model::StyleID& stylingID) const;
  virtual krvcore::model::StyleID stylingIDForStyleIndex(int32_t styleIndex, uint64_t type) const;
  int32_t globalMapStyle() const { return globalMapStyle_; }
  bool isGlobalTable() const { return isGlobalTable_; }
  virtual std::string description() const;

  std::shared_ptr<KRVModelStyleIcon> styleIconForStylingID(const krvcore::model::StyleID& stylingID,
                                                           int zoomLevel) const override;

 protected:
  // Whether the table holds any eager or lazy style.
  bool hasStyles() const;

 private:
  KRVModelStyleArrayPtr lazyStylesForStylingID(const krvcore::model::StyleID& stylingID,
                                               bool* outIsError) const;
  void unpackLazyStylesForStylingID(const krvcore::model::StyleID& stylingID) const;

  StylesMap idToStylesMap_;
  std::vector<int64_t> orderedIDs_;
  std::map<int64_t, int32_t> minimumKeyZooms_;
  bool isGlobalTable_ = false;
  std::shared_ptr<const KRVLazyMultiZoomStyleTable> lazyStyleTable_;

  mutable std::mutex lazyIDToStylesMapMutex_;
  // A null array marks an id whose parse failed, so it is never parsed again.
  mutable StylesMap lazyIDToStylesOrNullMap_;
  mutable std::map<int64_t, int32_t> lazyIDMinimumKeyZooms_;

  mutable std::mutex synthesizedMutex_;
  mutable std::map<std::tuple<krvcore::model::StyleID, int32_t, bool>,
                   std::shared_ptr<KRVModelStyle>>
      synthesizedCache_;

  int32_t globalMapStyle_ = 0;
};

// A tile's own table in front of the global one: the tile sees its own styles first.
class KRVStyleTableResolver : public KRVStyleTable {
 public:
  KRVStyleTableResolver(std::shared_ptr<const KRVStyleTable> localStyleTable,
                        std::shared_ptr<const KRVStyleTable> globalStyleTable);

  const std::shared_ptr<const KRVStyleTable>& localTable() const { return localTable_; }
  const std::shared_ptr<const KRVStyleTable>& globalTable() const { return globalTable_; }

  KRVModelStyleArrayPtr stylesForStylingID(const krvcore::model::StyleID& stylingID) const override;
  bool isLocallyDefinedStylingID(const krvcore::model::StyleID& stylingID) const override;
  std::string description() const override;

 private:
  std::shared_ptr<const KRVStyleTable> localTable_;
  std::shared_ptr<const KRVStyleTable> globalTable_;
};
