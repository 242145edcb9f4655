#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/color_matrix.h"
#include "tiles/model_style_stroke.h"
#include "tiles/model_style_text.h"

class KRVModelStyleIcon;
class KRVx_TVBCKeyZoom;

// The kind of a style; also the second half of a styling ID.
enum KRVStyleType : uint64_t {
  KRVStyleTypeNone = 0,
  KRVStyleTypeArea = 1,
  KRVStyleTypeLabel = 2,
  KRVStyleTypeLine = 3,
  KRVStyleTypeShader = 4,
  KRVStyleTypeVolume = 5,
  KRVStyleTypeRaster = 6,
};

// The tile zoom of styles made by the client rather than read for a zoom.
inline constexpr int32_t kKRVModelStyle_ClientGeneratedZoom = -1;

// The look of one drawable thing at one tile zoom. Immutable once built and shared freely between
// the tile queues, the labelling worker and the main thread; the one exception is
// copyWithTileZoom on a style whose zoom is still unassigned, which only happens while a table
// is built from styles nobody else holds yet.
class KRVModelStyle : public std::enable_shared_from_this<KRVModelStyle> {
 public:
  enum ComponentFlag : uint8_t {
    kComponentFillColors = 1,
    kComponentStrokes = 2,
    kComponentTextStyle = 4,
    kComponentTextBoxStyle = 8,
    kComponentArrowStyle = 16,
    kComponentIcon = 32,
    kComponentBlurColor = 64,
  };
  enum OffBit : uint8_t { kOffBitStrokes = 1, kOffBitFill = 2, kOffBitsAll = 3 };

  // The list arguments are taken over.
  KRVModelStyle(uint8_t componentFlags, uint8_t offBits, std::vector<uint32_t> fillColors,
                std::vector<krvcore::model::Stroke> strokes, krvcore::model::TextStyle textStyle,
                krvcore::model::TextBoxStyle textBoxStyle, krvcore::model::Stroke arrowStyle,
                std::shared_ptr<KRVModelStyleIcon> icon, uint32_t blurColor,
                krvcore::model::ColorMatrix colorTransformMatrix, int32_t zPlane, int32_t tileZoom);
  // Off bits 0 and no colour matrix.
  KRVModelStyle(uint8_t componentFlags, std::vector<uint32_t> fillColors,
                std::vector<krvcore::model::Stroke> strokes, krvcore::model::TextStyle textStyle,
                krvcore::model::TextBoxStyle textBoxStyle, krvcore::model::Stroke arrowStyle,
                std::shared_ptr<KRVModelStyleIcon> icon, uint32_t blurColor, int32_t zPlane,
                int32_t tileZoom);
  KRVModelStyle(const KRVModelStyle&) = delete;
  KRVModelStyle& operator=(const KRVModelStyle&) = delete;

  // The style of one kind in one key-zoom message; null for kind 0 or above 6.
  static std::shared_ptr<KRVModelStyle> unpackedWithKeyZoom(const KRVx_TVBCKeyZoom& keyZoom,
                                                            uint64_t type);
  // No components, z plane INT32_MAX, tile zoom -1; one shared object.
  static std::shared_ptr<KRVModelStyle> defaultStyle();
  // For zoom 1..22 and kind 1..6 a shared style without components; null otherwise.
  static std::shared_ptr<KRVModelStyle> defaultStyleForZoom(int32_t zoom, uint64_t type);

  // Itself when the zoom matches; itself, now carrying the zoom, when its zoom was unassigned
  // (never the shared default style, which gets a copy); otherwise a new style for that zoom.
  std::shared_ptr<KRVModelStyle> copyWithTileZoom(int32_t zoom);
  std::shared_ptr<KRVModelStyle> copyHonoringOffBits() const;
  // Drops the fill when fill is off, else the strokes; for styles with exactly one off bit.
  std::shared_ptr<KRVModelStyle> copyHonoringOffBitsWithTileZoom(int32_t zoom) const;
  // The style at a zoom strictly between the two styles' tile zooms: colours mix linearly in
  // the zoom, widths and offsets with the map scale.
  static std::shared_ptr<KRVModelStyle> interpolatedStyleForTileZoom(int32_t zoom,
                                                                     const KRVModelStyle& lowStyle,
                                                                     const KRVModelStyle& highStyle,
                                                                     bool honorOffBits);

  uint8_t componentFlags() const { return componentFlags_; }
  uint8_t offBits() const { return offBits_; }
  bool hasFillColors() const {
    return (componentFlags_ & kComponentFillColors) != 0 && !fillColors_.empty();
  }
  bool hasStrokes() const { return (componentFlags_ & kComponentStrokes) != 0; }
  bool hasTextStyle() const { return (componentFlags_ & kComponentTextStyle) != 0; }
  bool hasTextBoxStyle() const { return (componentFlags_ & kComponentTextBoxStyle) != 0; }
  bool hasArrowStyle() const { return (componentFlags_ & kComponentArrowStyle) != 0; }
  bool hasIcon() const { return (componentFlags_ & kComponentIcon) != 0; }
  bool hasBlurColor() const { return (componentFlags_ & kComponentBlurColor) != 0; }
  bool hasColorTransformMatrix() const { return !colorTransformMatrix_.empty(); }
  bool strokeOff() const { return (offBits_ & kOffBitStrokes) != 0; }
  bool fillOff() const { return (offBits_ & kOffBitFill) != 0; }

  const std::vector<uint32_t>& fillColors() const { return fillColors_; }
  const std::vector<krvcore::model::Stroke>& strokes() const { return strokes_; }
  const krvcore::model::TextStyle& textStyle() const { return textStyle_; }
  const krvcore::model::TextBoxStyle& textBoxStyle() const { return textBoxStyle_; }
  const krvcore::model::Stroke& arrowStyle() const { return arrowStyle_; }
  const std::shared_ptr<KRVModelStyleIcon>& icon() const { return icon_; }
  uint32_t blurColor() const { return blurColor_; }
  const krvcore::model::ColorMatrix& colorTransformMatrix() const { return colorTransformMatrix_; }
  int32_t zPlane() const { return zPlane_; }
  int32_t tileZoom() const { return tileZoom_; }

  // "KRVModelStyle <address>: flags:<hex> strokes:<n> zPlane:<z> zoom:<zoom>"
  std::string description() const;

 private:
  uint8_t componentFlags_;
  uint8_t offBits_;
  std::vector<uint32_t> fillColors_;
  std::vector<krvcore::model::Stroke> strokes_;
  krvcore::model::TextStyle textStyle_;
  krvcore::model::TextBoxStyle textBoxStyle_;
  krvcore::model::Stroke arrowStyle_;
  std::shared_ptr<KRVModelStyleIcon> icon_;
  uint32_t blurColor_;
  krvcore::model::ColorMatrix colorTransformMatrix_;
  int32_t zPlane_;
  int32_t tileZoom_;
};
