#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "platform/graphics/bitmap_context.h"
#include "renderer/entity.h"
#include "renderer/image_data.h"
#include "renderer/render_pass.h"
#include "renderer/texture_state.h"
#include "tiles/line.h"
#include "tiles/tile_coords.h"
#include "vector/gl_entity_list_group.h"
#include "vector/textured_polyline_extrusion.h"

class KRVModelStyle;
class KRVStyleTable;

namespace krvcore::vector {

// Line features drawn as textured bands: the line's cross-section (every stroke of its style
// side by side) and its dash pattern are drawn once into a small texture, shared between tiles
// through the map's texture cache, and the polylines are extruded into triangles mapping that
// texture across and along the line. Used for the outlines of indoor levels.
class GLLineGroup : public GLStatefulEntityListGroup<renderer::Entity> {
 public:
  static constexpr int kUnitsPerDp = 16;
  // Dash textures taller than this (or than GL allows) fall back to solid lines.
  static constexpr int kMaxDashTextureHeight = 1024;

  // One stroke of a line style as drawn into the texture.
  class LineStyle : public base::ReferenceCounted {
   public:
    // Stroke k of the style (all zero when there is none). A dash list with a length of 0 or
    // less would never advance; such a stroke is drawn solid.
    LineStyle(float shift, const KRVModelStyle* style, size_t strokeIndex);
    // "S<shift>W<width>C<colour>", then "D[<lengths>]" when dashed.
    std::string Identifier() const;
    // The dash lengths summed (doubled for an odd count, which takes two runs to repeat); 1
    // for a solid stroke.
    int64_t Period() const;

    float shift;
    uint32_t color = 0;
    uint16_t widthEighths = 0;
    std::vector<int16_t> dashes;
    uint8_t endCaps = 0;
    float width = 0;
    int32_t offset = 0;

   protected:
    ~LineStyle() override = default;
  };

  // Line features that share one geometry.
  class Group : public base::ReferenceCounted {
   public:
    Group(const KRVLine& first, int32_t zoom, const KRVStyleTable& styleTable);
    // One stroke goes to the fills; with more, stroke 0 is the outline and stroke 1 the fill.
    void AddLine(const KRVLine& line, const KRVStyleTable& styleTable);
    // The width in dp the styles cover side by side, shifts included.
    float GetWidth() const;
    // The least common multiple of the styles' periods, in dash units; saturates above
    // kMaxDashPeriod, which no texture can hold.
    int64_t CountDashTextureLength() const;

    std::vector<base::reffed_ptr<LineStyle>> outlineStyles;
    std::vector<base::reffed_ptr<LineStyle>> fillStyles;
    KRVPolylineList lines;
    int32_t zoom;

   protected:
    ~Group() override = default;
  };

  static constexpr int64_t kMaxDashPeriod = int64_t{1} << 24;

  struct TextureKey {
    explicit TextureKey(const Group& group) : TextureKey(group, 0, 0) {}
    TextureKey(const Group& group, float widthRatio, int heightExponent);
    // "N<exponent>W<ratio>O<outline styles>F<fill styles>".
    std::string Identifier() const;

    std::vector<base::reffed_ptr<LineStyle>> outlineStyles;
    std::vector<base::reffed_ptr<LineStyle>> fillStyles;
    float widthRatio;
    int heightExponent;
  };

  // Consecutive features with equal polylines share a group; groups with equal styles share a
  // line group (one texture, one entity per 16-bit vertex budget).
  static std::vector<base::reffed_ptr<GLLineGroup>> CreateLineGroups(
      const KRVTileCoords& tile, const std::vector<std::shared_ptr<const KRVLine>>& lines,
      const KRVStyleTable& styleTable, const std::shared_ptr<KRVGLTileResources>& resources,
      renderer::PassID pass, float uiScale);

  GLLineGroup(const KRVTileCoords& tile, const std::vector<base::reffed_ptr<Group>>& groups,
              std::shared_ptr<KRVGLTileResources> resources, renderer::PassID pass, float uiScale);

  // The cross-section and dashes of the group in an RGBA (premultiplied) bitmap of the given
  // height, as texture image data.
  base::reffed_ptr<renderer::ImageData> GenerateTexture(const Group& group, int height) const;
  // The pixels GenerateTexture uploads.
  std::shared_ptr<platform::Image> DrawTextureImage(const Group& group, int height) const;

  void SetTransform(const math::Matrix4f& transform, const base::reffed_ptr<Camera>& camera) override;
  void AddEntitiesToRenderer(renderer::EntityRenderer* renderer, renderer::Behavior* behavior,
                             bool animate) override;
  void SetFadeState(FadeState state) override;

  bool dashed() const { return dashed_; }
  int height_exponent() const { return height_exponent_; }
  int texture_width() const { return texture_width_; }
  float width_ratio() const { return width_ratio_; }
  int64_t dash_period() const { return period_; }
  const base::reffed_ptr<renderer::TextureState>& texture_state() const { return texture_state_; }

 protected:
  ~GLLineGroup() override = default;

 private:
  void DrawDashIntoBitmap(const std::vector<base::reffed_ptr<LineStyle>>& styles,
                          platform::BitmapContext* context, double centreX) const;
  // Extrudes the group's polylines, starting a new entity before one would pass 16-bit indices.
  void AddExtrudedLines(const KRVTileCoords& tile, const Group& group, float halfWidth,
                        std::vector<TexturedVertex>* vertices, std::vector<uint16_t>* indices);
  void FlushEntity(std::vector<TexturedVertex>* vertices, std::vector<uint16_t>* indices);

  int32_t tile_zoom_ = 0;
  bool dashed_ = false;
  int64_t period_ = 1;
  int height_exponent_ = 0;
  int texture_width_ = 0;
  float width_ratio_ = 0;
  base::reffed_ptr<renderer::TextureState> texture_state_;
  bool states_applied_ = false;
};

}  // namespace krvcore::vector
