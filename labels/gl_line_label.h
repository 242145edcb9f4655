#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/gl_label.h"
#include "labels/gl_label_group.h"
#include "labels/gl_text_group.h"
#include "labels/icon_sprite_label.h"
#include "labels/label_icons.h"
#include "labels/text_line.h"
#include "model/label_group.h"
#include "model/matrix4f.h"
#include "model/polyline_2d.h"
#include "model/region_2d.h"
#include "model/vector2f.h"
#include "platform/text/text_drawing.h"
#include "renderer/entity.h"
#include "tiles/spotlight_params.h"
#include "vector/sprite.h"

class KRVLineLabel;
class KRVModelStyle;
class KRVServerResourceManager;
class KRVStyleTable;

namespace krvcore {
namespace vector {

class GLLabelGroupElementIcon;
struct LabelTheme;

// The label of a road or line name: the name written along its line and bent with it, and, when
// its style has an icon, a label group (a road shield) lying on the ground at the text's middle.
//
// Lengths are world units or pixels of the render target; the pixel scale (world units per pixel
// at the camera's target) converts between them. Directions are compass bearings, clockwise from
// north (+y).
class GLLineLabel : public GLLabel, public IconSpriteLabel {
 public:
  // Where along its line the label sits.
  enum Anchor : int64_t { kAnchorMiddle = 1, kAnchorStart = 2, kAnchorEnd = 3 };
  // Stretches of a line closer than this to a vertex end at the vertex itself.
  static constexpr double kSublineTolerance = 0.0001;
  // Segments turning more than this from the first one make a line too curvy to tilt.
  static constexpr double kMaxTiltableTurnDegrees = 30;
  // Only labels this close to horizontal on screen (|t| above it) tilt with the camera.
  static constexpr double kTiltThreshold = 0.75;
  // How far past vertical a label must turn before it changes its reading direction.
  static constexpr double kFlipHysteresis = 0.001;

  struct Rotation {
    double tilt = 0;
    bool flipped = false;
  };

  // The label of one line of a line label for the camera; null when the camera leaves it no
  // stretch of the line. On the labelling worker thread.
  static base::reffed_ptr<GLLineLabel> CreateLabel(
      const std::shared_ptr<LabelableFeature>& feature,
      const std::shared_ptr<const KRVStyleTable>& style_table, int32_t zoom,
      const KRVLineLabel& line_label, const model::LabelGroup& group,
      const std::shared_ptr<KRVPolyline2D>& line, const base::reffed_ptr<Camera>& camera,
      const LabelTheme* theme, int32_t min_icon_height,
      const std::shared_ptr<KRVServerResourceManager>& resource_manager,
      const base::reffed_ptr<TextureAtlasesContext>& atlases, const SpotlightParams& spotlight,
      float min_zoom, std::shared_ptr<const KRVModelStyle> style, bool can_flip,
      std::shared_ptr<platform::RunLoop> thread);
  // The style of the group's first icon or text element at the zoom; null without one.
  static std::shared_ptr<const KRVModelStyle> StyleForLineLabel(const model::LabelGroup& group,
                                                                const KRVStyleTable* table,
                                                                int32_t zoom);

  // Lays the text out once. Consecutive repeated vertices of the line are dropped, so that no
  // step of the layout meets a segment of length 0.
  GLLineLabel(const std::shared_ptr<LabelableFeature>& feature, const std::string& text,
              renderer::PassID icon_pass, renderer::PassID text_strokes_pass,
              renderer::PassID text_outlines_pass, std::shared_ptr<const KRVModelStyle> style,
              float min_zoom, const std::shared_ptr<KRVPolyline2D>& line, float shift,
              int64_t anchor, float anchor_offset, float text_size, float bounds_height_factor,
              int32_t font_type, const base::reffed_ptr<TextureAtlasesContext>& atlases,
              bool can_flip, std::shared_ptr<platform::RunLoop> thread);
  // The rendering copy for another thread: the layout is shared, its text, icons and entities are
  // its own.
  GLLineLabel(const GLLineLabel& other, std::shared_ptr<platform::RunLoop> thread);

  // GLLabel.
  base::reffed_ptr<GLLabel> Clone(std::shared_ptr<platform::RunLoop> thread) const override;
  std::vector<const model::Region2D*> Bounds() const override;
  const model::Region2D* SecondaryGroupBounds() const override { return nullptr; }
  bool HasSecondaryGroup() const override { return false; }
  bool IsSecondaryGroupOptional() const override { return false; }
  bool IsSecondaryGroupVisible() const override { return false; }
  void SetSecondaryGroupVisible(bool) override {}
  bool UpdateCamera(const base::reffed_ptr<Camera>& camera) override;
  bool PrepareToDraw(renderer::EntityRenderer* renderer, const base::reffed_ptr<Camera>& camera,
                     bool camera_changed, RenderingFlags flags,
                     const renderer::Behavior* behavior) override;
  void PrefetchGlyphs() override;
  bool IsStable() const override;
  void RemoveEntitiesFromRenderer(renderer::EntityRenderer* renderer,
                                  const renderer::Behavior* behavior) override;
  int32_t label_type() const override { return kLineLabel; }
  model::Point2D LabelCenter() const override;
  // A line label is never tapped.
  bool IsHitByTap(const model::WrappedFrustum2D&) const override { return false; }
  void LabelGroupHasLoadedIcons() override { needs_update_ = true; }
  const std::vector<base::reffed_ptr<text::GLText>>* GetGLTexts() const override;
  uint64_t GetTextVertexDataVersion() override;
  renderer::PassID GetTextStrokesPassID() override { return text_strokes_pass_; }
  renderer::PassID GetTextOutlinesPassID() override { return text_outlines_pass_; }
  void SetDrawMode(LabelDrawMode mode) override;
  std::string StringValue() const override;

  // Layout.
  bool UpdateCenterline();
  std::shared_ptr<KRVPolyline2D> TrimCenterline() const;
  // The stretch from distance s to distance e along the line (see the source for the cut).
  static std::shared_ptr<KRVPolyline2D> Subline(const KRVPolyline2D& line, double s, double e);
  // The collision band around the centerline, factor × text size pixels wide.
  std::unique_ptr<model::Region2D> ComputeBounds(float factor) const;
  // Compass degrees of the chord from the first to the last vertex.
  static double ComputeLineDirection(const KRVPolyline2D* polyline);
  static bool IsTooCurvyToTilt(const KRVPolyline2D& polyline);
  math::Vector2f GetOnScreenLabelVector(const Camera& camera) const;
  Rotation ComputeRotation(const Camera& camera) const;
  // The rotation for the on-screen vector v of the centerline.
  static Rotation RotationForScreenVector(math::Vector2f v, bool can_flip, bool flip_known,
                                          bool stored_flipped, bool too_curvy,
                                          double viewing_angle);
  std::vector<math::Vector2f> ConstructTextBaseline() const;

  // Text and icons (rendering thread).
  base::reffed_ptr<text::GLText> CreateGLText(float render_scale) const;
  void Update(float render_scale);
  void AddEntitiesForGroup(const GLLabelGroup* group, const math::Vector2f& origin);
  void AddSpriteForIcon(const math::Vector2f& bottom_left, const GLLabelGroupElementIcon* element);
  void UpdateEntityTransformsWithCamera(const Camera& camera);

  // What the batches read and set.
  const std::vector<base::reffed_ptr<Sprite>>& icon_sprites() const override {
    return icons_.sprites();
  }
  uint32_t icon_sprites_version() const override { return icons_.sprites_version(); }
  bool icons_rendered_in_batch() const { return icons_.rendered_in_batch(); }
  void set_icons_rendered_in_batch(bool in_batch) override {
    icons_.set_rendered_in_batch(in_batch);
  }
  renderer::PassID icons_pass() const override { return icon_pass_; }

  const std::shared_ptr<KRVPolyline2D>& line() const { return line_; }
  const std::shared_ptr<KRVPolyline2D>& centerline() const { return centerline_; }
  float pixel_scale() const { return pixel_scale_; }
  float shift() const { return shift_; }
  float text_size() const { return text_size_; }
  float baseline_offset() const { return baseline_offset_; }
  const text::TypographicBounds& typographic_bounds() const { return typographic_bounds_; }
  double line_direction() const { return line_direction_; }
  bool too_curvy_to_tilt() const { return too_curvy_to_tilt_; }
  bool flip_known() const { return flip_known_; }
  bool flipped() const { return flipped_; }
  double tilt() const { return tilt_; }
  bool can_flip() const { return can_flip_; }
  const GLLabelGroup* label_group() const { return label_group_.get(); }
  const base::reffed_ptr<text::GLTextGroup>& text_group() const { return text_group_; }
  const std::vector<base::reffed_ptr<renderer::Entity>>& icon_entities() const {
    return icons_.entities();
  }
  bool icons_added() const { return icons_.added(); }
  bool needs_update() const { return needs_update_; }

  // Test hooks: the layout state a camera would produce.
  void SetLayoutForTesting(float pixel_scale, std::shared_ptr<KRVPolyline2D> centerline);

 protected:
  ~GLLineLabel() override;

 private:
  void SetLabelGroup(std::unique_ptr<GLLabelGroup> group);
  // The shield's width when there is one, else the text's, in pixels.
  float LabelWidthPx() const;

  std::shared_ptr<KRVPolyline2D> line_;
  float shift_;
  int64_t anchor_;
  float anchor_offset_;
  float text_size_;
  float bounds_height_factor_;
  text::TypographicBounds typographic_bounds_;
  float baseline_offset_ = 0;
  renderer::PassID text_strokes_pass_;
  renderer::PassID text_outlines_pass_;
  std::shared_ptr<const KRVModelStyle> style_;
  float pixel_scale_ = -1.0f;
  std::shared_ptr<KRVPolyline2D> centerline_;
  std::vector<std::unique_ptr<model::Region2D>> bounds_;
  double line_direction_ = 0;
  bool too_curvy_to_tilt_ = false;
  bool flip_known_ = false;
  bool flipped_ = false;
  double tilt_ = 0;
  base::reffed_ptr<text::GLTextGroup> text_group_;
  std::vector<base::reffed_ptr<text::GLText>> texts_;
  bool baseline_flipped_ = false;
  std::shared_ptr<const text::TextLine> text_line_;
  std::optional<platform::TextFont> font_;
  bool glyphs_prefetched_ = false;
  LabelIcons icons_;
  renderer::PassID icon_pass_;
  std::unique_ptr<GLLabelGroup> label_group_;
  bool needs_update_ = true;
  bool can_flip_;
};

}  // namespace vector
}  // namespace krvcore
