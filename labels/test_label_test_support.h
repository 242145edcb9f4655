#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "labels/gl_label.h"
#include "labels/gl_text.h"
#include "labels/icon_sprite_label.h"
#include "labels/label_factories.h"
#include "labels/labeling_params.h"
#include "model/polyline_2d.h"
#include "model/rectangle_2d.h"
#include "model/wrapped_frustum_2d.h"
#include "renderer/render_target.h"
#include "vector/camera.h"
#include "vector/labelable_feature.h"
#include "vector/line_labelable_feature.h"
#include "vector/poi_labelable_feature.h"

namespace krvcore::vector::testing {

// What a test label covers: a primary world rectangle and an optional secondary one.
struct TestLabelShape {
  TestLabelShape() = default;
  explicit TestLabelShape(const model::Rectangle2D& primary) : primary(primary) {}
  TestLabelShape(const model::Rectangle2D& primary, const model::Rectangle2D& secondary,
                 bool secondary_optional = false)
      : primary(primary),
        secondary(secondary),
        has_secondary(true),
        secondary_optional(secondary_optional) {}

  model::Rectangle2D primary;
  model::Rectangle2D secondary;
  bool has_secondary = false;
  bool secondary_optional = false;
  // False makes UpdateCamera fail: the label has no layout for any camera.
  bool lays_out = true;
};

// A label whose bounds are the given world rectangles, whatever the camera.
class TestLabel : public GLLabel {
 public:
  TestLabel(const std::shared_ptr<LabelableFeature>& feature, const TestLabelShape& shape,
            float min_zoom = -1.0f)
      : GLLabel(feature, min_zoom, nullptr, nullptr), shape_(shape) {}
  TestLabel(const TestLabel& other, std::shared_ptr<platform::RunLoop> thread)
      : GLLabel(other, std::move(thread)),
        shape_(other.shape_),
        secondary_visible_(other.secondary_visible_) {}

  base::reffed_ptr<GLLabel> Clone(std::shared_ptr<platform::RunLoop> thread) const override {
    return base::reffed_ptr<GLLabel>(new TestLabel(*this, std::move(thread)), base::kAdoptRef);
  }
  std::vector<const model::Region2D*> Bounds() const override {
    std::vector<const model::Region2D*> bounds = {&shape_.primary};
    if (shape_.has_secondary && secondary_visible_) bounds.push_back(&shape_.secondary);
    return bounds;
  }
  const model::Region2D* SecondaryGroupBounds() const override {
    return shape_.has_secondary && secondary_visible_ ? &shape_.secondary : nullptr;
  }
  bool HasSecondaryGroup() const override { return shape_.has_secondary; }
  bool IsSecondaryGroupOptional() const override {
    return shape_.has_secondary && shape_.secondary_optional;
  }
  bool IsSecondaryGroupVisible() const override {
    return shape_.has_secondary && secondary_visible_;
  }
  void SetSecondaryGroupVisible(bool visible) override { secondary_visible_ = visible; }
  bool UpdateCamera(const base::reffed_ptr<Camera>&) override {
    ++layouts;
    return shape_.lays_out;
  }
  void PrefetchGlyphs() override {}
  bool IsStable() const override { return alpha_state() == kAlphaIdle; }
  int32_t label_type() const override { return kPointLabel; }
  model::Point2D LabelCenter() const override { return shape_.primary.low(); }
  bool IsHitByTap(const model::WrappedFrustum2D& tap) const override {
    return tap.IntersectsRegion2D(shape_.primary);
  }
  const std::vector<base::reffed_ptr<text::GLText>>* GetGLTexts() const override { return nullptr; }
  uint64_t GetTextVertexDataVersion() override { return 0; }
  renderer::PassID GetTextStrokesPassID() override { return nullptr; }
  renderer::PassID GetTextOutlinesPassID() override { return nullptr; }
  std::string StringValue() const override { return "TestLabel"; }

  int layouts = 0;

 private:
  TestLabelShape shape_;
  bool secondary_visible_ = true;
};

// A test label at a point that shows the texts the test lays out, as text batches read them.
class TextTestLabel : public TestLabel {
 public:
  explicit TextTestLabel(const model::Point2D& center = {})
      : TestLabel(nullptr, TestLabelShape(model::Rectangle2D(center, center))) {}
  const std::vector<base::reffed_ptr<text::GLText>>* GetGLTexts() const override {
    return &texts;
  }
  std::vector<base::reffed_ptr<text::GLText>> texts;
};

// A line label with icons of its own, as the ground-plane icon batch sees it. Replace stands for
// the label rebuilding its sprites.
class IconLineLabel : public TestLabel, public IconSpriteLabel {
 public:
  IconLineLabel(std::vector<base::reffed_ptr<Sprite>> sprites, renderer::PassID pass)
      : TestLabel(nullptr, TestLabelShape()), sprites_(std::move(sprites)), pass_(pass) {}
  int32_t label_type() const override { return kLineLabel; }
  const std::vector<base::reffed_ptr<Sprite>>& icon_sprites() const override { return sprites_; }
  uint32_t icon_sprites_version() const override { return version_; }
  renderer::PassID icons_pass() const override { return pass_; }
  void set_icons_rendered_in_batch(bool in_batch) override { in_batch_ = in_batch; }

  void Replace(std::vector<base::reffed_ptr<Sprite>> sprites) {
    sprites_ = std::move(sprites);
    ++version_;
  }
  bool in_batch_ = false;

 private:
  std::vector<base::reffed_ptr<Sprite>> sprites_;
  renderer::PassID pass_;
  uint32_t version_ = 0;
};

// Makes test labels for points of interest: the shape the test gave the feature, else a square
// of the given half size around its location. Counts what it made.
class TestPointLabelFactory : public PointLabelFactory {
 public:
  explicit TestPointLabelFactory(int32_t half_size = 10) : half_size_(half_size) {}

  base::reffed_ptr<GLLabel> CreateLabel(const std::shared_ptr<POILabelableFeature>& feature,
                                        const LabelingParams&, float min_zoom,
                                        const std::shared_ptr<platform::RunLoop>&) override {
    ++created;
    TestLabelShape shape;
    const auto it = shapes.find(feature.get());
    if (it != shapes.end()) {
      shape = it->second;
    } else {
      const model::Point2D p = feature->location();
      shape.primary = model::Rectangle2D(p.x - half_size_, p.y - half_size_, p.x + half_size_,
                                         p.y + half_size_);
    }
    return base::reffed_ptr<GLLabel>(new TestLabel(feature, shape, min_zoom), base::kAdoptRef);
  }

  std::unordered_map<const LabelableFeature*, TestLabelShape> shapes;
  int created = 0;

 private:
  int32_t half_size_;
};

// Makes test labels over the bounding box of the feature's line; `has_style` stands for the
// line's style having text or an icon.
class TestLineLabelFactory : public LineLabelFactory {
 public:
  bool HasStyle(const LineLabelableFeature&, const LabelingParams&) const override {
    return has_style;
  }
  base::reffed_ptr<GLLabel> CreateLabel(const std::shared_ptr<LineLabelableFeature>& feature,
                                        const LabelingParams&, float min_zoom,
                                        const std::shared_ptr<platform::RunLoop>&) override {
    ++created;
    const auto line = feature->polyline();
    return base::reffed_ptr<GLLabel>(
        new TestLabel(feature, TestLabelShape(line ? line->bound2D() : model::Rectangle2D()),
                      min_zoom),
        base::kAdoptRef);
  }

  bool has_style = true;
  int created = 0;
};

// Parameters over a square labelling region of the world, with a map theme and a test camera.
inline base::reffed_ptr<LabelingParams> MakeParams(const model::Rectangle2D& region,
                                                   const LabelTheme* theme, float zoom = 15.0f,
                                                   double tilt_radians = 0.0) {
  auto params = base::MakeReffed<LabelingParams>();
  params->labeling_frustum = std::make_unique<model::WrappedFrustum2D>(
      region.low(), model::Point2D{region.high().x, region.low().y},
      model::Point2D{region.low().x, region.high().y}, region.high());
  auto target = base::MakeReffed<renderer::RenderTarget>(800, 600, 1.0f);
  const model::Point2D middle{(region.low().x + region.high().x) / 2,
                              (region.low().y + region.high().y) / 2};
  params->camera =
      base::MakeReffed<Camera>(target, CameraPosition(middle, zoom, tilt_radians, 0, 0));
  params->theme = theme;
  params->new_labels_allowed = true;
  params->time_budget_ms = 1000000;
  return params;
}

}  // namespace krvcore::vector::testing
