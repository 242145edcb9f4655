#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "platform/graphics/geometry.h"
#include "renderer/texture_state.h"

// A colour object as the overlays hold it: styles that may share one entity must hold the very
// same object, so colours are compared by identity where drawing decides that.
using KRVColorRef = std::shared_ptr<const platform::Color>;
inline KRVColorRef KRVMakeColor(const platform::Color& color) {
  return std::make_shared<const platform::Color>(color);
}

// Draw modes of a styled line.
enum : int32_t {
  kKRVPolylineDrawModeRoute = 1,
  kKRVPolylineDrawModeDimmedRoute = 2,
  kKRVPolylineDrawModeSolid = 3,
  kKRVPolylineDrawModeStamped = 4,
  kKRVPolylineDrawModeStyled = 5,
  kKRVPolylineDrawModeTinted = 6,
};

// Colour cells of the route colour texture.
inline constexpr int32_t kKRVTextureStrokeColorDefault = 25;
inline constexpr int32_t kKRVTextureStrokeColorTint = 16;

// The immutable drawing state of a line drawn by draw mode, a polygon's outline included. Shared
// freely: a copy is the style itself.
class KRVPolylineDrawStyle {
 public:
  using Ptr = std::shared_ptr<const KRVPolylineDrawStyle>;
  using TextureStatePtr = krvcore::base::reffed_ptr<krvcore::renderer::TextureState>;

  KRVPolylineDrawStyle(double strokeWidth, KRVColorRef strokeColor, int32_t textureStrokeColor,
                       TextureStatePtr textureState, std::vector<Ptr> styleList,
                       std::vector<int64_t> sizeList, int32_t drawMode,
                       int32_t relativeDrawPriority);
  KRVPolylineDrawStyle(const KRVPolylineDrawStyle&) = delete;
  KRVPolylineDrawStyle& operator=(const KRVPolylineDrawStyle&) = delete;

  // Route lines: mode 2 when dimmed, else 1.
  static Ptr styleWithStrokeWidth(double strokeWidth, int32_t textureStrokeColor, bool dim,
                                  int32_t relativeDrawPriority);
  // Solid lines, mode 3.
  static Ptr styleWithStrokeWidth(double strokeWidth, KRVColorRef strokeColor,
                                  int32_t relativeDrawPriority);
  // Stamped lines, mode 4.
  static Ptr styleWithStrokeWidth(double strokeWidth, TextureStatePtr textureState,
                                  int32_t relativeDrawPriority);
  // Styled lines, mode 5: as wide as the widest style of the list (the most negative double for
  // an empty list).
  static Ptr styleWithStyleList(std::vector<Ptr> styleList, std::vector<int64_t> sizeList);
  // Tinted lines, mode 6.
  static Ptr styleWithStrokeWidthTextureTint(double strokeWidth, KRVColorRef tint,
                                             int32_t relativeDrawPriority);

  static Ptr copy(const Ptr& self) { return self; }

  double strokeWidth() const { return strokeWidth_; }
  const KRVColorRef& strokeColor() const { return strokeColor_; }
  int32_t textureStrokeColor() const { return textureStrokeColor_; }
  const TextureStatePtr& textureState() const { return textureState_; }
  const std::vector<Ptr>& styleList() const { return styleList_; }
  const std::vector<int64_t>& sizeList() const { return sizeList_; }
  int32_t drawMode() const { return drawMode_; }
  int32_t relativeDrawPriority() const { return relativeDrawPriority_; }

  // Colours by value; texture states by identity.
  bool isEqual(const KRVPolylineDrawStyle& other) const;
  // Computed once (a result of 0 is computed again next time).
  uint64_t hash() const;
  // Whether a following style can be drawn in the same entity as this one.
  bool combinesWith(const KRVPolylineDrawStyle& other) const;

 private:
  const double strokeWidth_;
  const KRVColorRef strokeColor_;
  const int32_t textureStrokeColor_;
  const TextureStatePtr textureState_;
  const std::vector<Ptr> styleList_;
  const std::vector<int64_t> sizeList_;
  const int32_t drawMode_;
  const int32_t relativeDrawPriority_;
  mutable std::atomic<uint64_t> hash_{0};
};

// The immutable drawing state of a polygon or circle: a fill (none when absent or transparent)
// and an outline style (none when absent).
class KRVPolygonDrawStyle {
 public:
  using Ptr = std::shared_ptr<const KRVPolygonDrawStyle>;
  KRVPolygonDrawStyle(KRVColorRef fillColor, KRVPolylineDrawStyle::Ptr strokeStyle)
      : fillColor_(std::move(fillColor)), strokeStyle_(std::move(strokeStyle)) {}
  KRVPolygonDrawStyle(const KRVPolygonDrawStyle&) = delete;
  KRVPolygonDrawStyle& operator=(const KRVPolygonDrawStyle&) = delete;
  static Ptr styleWithFillColor(KRVColorRef fillColor, KRVPolylineDrawStyle::Ptr strokeStyle) {
    return std::make_shared<const KRVPolygonDrawStyle>(std::move(fillColor),
                                                       std::move(strokeStyle));
  }
  static Ptr copy(const Ptr& self) { return self; }

  const KRVColorRef& fillColor() const { return fillColor_; }
  const KRVPolylineDrawStyle::Ptr& strokeStyle() const { return strokeStyle_; }

 private:
  const KRVColorRef fillColor_;
  const KRVPolylineDrawStyle::Ptr strokeStyle_;
};
