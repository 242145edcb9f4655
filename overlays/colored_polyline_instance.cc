/*
 * Keeps the line's points relative to its first world point and rebuilds its entities on update.
 * Each rebuild simplifies at the camera's world units per pixel, raising the tolerance as needed
 * to fit the index limit. It clips to the view only when the zoom has changed and clipping is
 * worthwhile, turns each piece into colour pair points and vertex data, and gives every vertex
 * data one entity, or two when drawn twice. minimumTolerance_ carries across builds, and lastZoom_
 * with clipped_ decides whether the next update clips and whether NeedsUpdate asks for a rebuild
 * at all.
 */
#include "overlays/colored_polyline_instance.h"

#include <algorithm>
#include <utility>

#include "model/int32_round.h"
#include "overlays/markup_behavior.h"
#include "platform/gl/gles.h"
#include "renderer/image_data_cf.h"
#include "vector/colored_polyline_data.h"
#include "vector/gl_antialias_shader.h"

namespace krvcore::vector {

// origin_ falls back to a default point for an empty list; bounds_ is built from the absolute
// world points, not the relative ones.
ColoredPolylineInstance::ColoredPolylineInstance(const std::vector<model::Point2D>& points,
                                                 const std::vector<ColorSpan>& spans,
                                                 std::shared_ptr<platform::Image> image,
                                                 float width, uint64_t itemID,
                                                 std::shared_ptr<KRVMarkupTapItem> tapItem,
                                                 uint32_t priority)
    : KRVMarkupInstance(itemID, std::move(tapItem), priority, kGeometryScaleModeFixed),
      origin_(points.empty() ? model::Point2D{} : points.front()),
      image_(std::move(image)),
      width_(width),
      bounds_(points) {
  line_.points.reserve(points.size());
  for (const model::Point2D& p : points) {
    // Stored relative to origin_, which UpdateTransform passes to UpdateTransformByBounds together
    // with bounds_ when placing the line.
    line_.points.push_back({math::WrapSub(p.x, origin_.x), math::WrapSub(p.y, origin_.y)});
  }
  // Distances are computed once, here, from the relative points; every later simplification and
  // clip reuses them.
  line_.distances = ColoredPolylineDistances(line_.points);
  line_.spans = spans;
}

bool ColoredPolylineInstance::NeedsUpdate(bool zoomChanged, bool, const Camera&) {
  // A clipped build is redone at every check, while an unclipped one is redone only on a zoom
  // change or when it holds no entities.
  return clipped_ || zoomChanged || entities().empty();
}

void ColoredPolylineInstance::UpdateTransform(const Camera& camera) {
  UpdateTransformByBounds(camera, origin_, bounds_);
}

base::reffed_ptr<renderer::TextureState> ColoredPolylineInstance::CreateTextureState(
    const std::shared_ptr<platform::Image>& image) {
  auto data = renderer::ios::CGImageImageData::CreateFromCGImage(
      image, renderer::ios::kFormatConversionRGB565);
  // A failed conversion returns null, and UpdateEntities then falls back to the behaviour's white
  // texture.
  if (!data) return nullptr;
  return base::MakeReffed<renderer::TextureState>(data, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

void ColoredPolylineInstance::UpdateEntities(float zoom, const Camera& camera,
                                             renderer::EntityRenderer* renderer,
                                             renderer::MapProxySortedRenderBin* bin,
                                             KRVMarkupBehavior* behavior) {
  BehaviorRemoveEntities(behavior, renderer);
  const MarkupCameraValues c(camera);
  // Antialias width for the on-screen width, and the tolerance for simplifying is one pixel in
  // world units.
  const float aa = GLAntialiasShaderState::AntialiasWidth(c.renderScale * width_);
  const float wpp = c.worldUnitsPerPixel;
  setDrawTwice(MustDrawTwice(camera, bounds_.width()));

  // minimumTolerance_ is raised in place by any doubling, so later builds at finer zooms start
  // from the coarser tolerance.
  const ColoredPolylineGeometry simplified =
      SimplifyWithinIndexLimit(line_, wpp, &minimumTolerance_);
  // Nothing to draw at this zoom (too short, or a ring that shrank to a point): tried again at
  // the next zoom change.
  if (ColoredPolylineEntries(simplified).empty()) return;

  // The view grows by half the antialias width so the faded edge is not cut at the border.
  const model::Rectangle2D view = GetViewRectangleWithMargin(camera, aa * 0.5f);
  auto [clip1, clip2] = GetClipRectangle(view, bounds_);
  // The second clip rectangle only matters for the second copy, so it is emptied when the line is
  // drawn once.
  if (!drawTwice()) clip2 = model::Rectangle2D();

  std::vector<ColoredPolylineGeometry> pieces;
  // A rebuild at an unchanged zoom takes the whole simplified line and clears clipped_, so
  // NeedsUpdate stops asking until the zoom changes again.
  if (zoom == lastZoom_ || !ShouldClip(bounds_, clip1, clip2)) {
    pieces.push_back(simplified);
    clipped_ = false;
  } else {
    // Clip rectangles come in world coordinates and are moved into the origin-relative space of
    // the points.
    const auto relative = [this](const model::Rectangle2D& r) {
      return model::Rectangle2D(math::WrapSub(r.low().x, origin_.x),
                                math::WrapSub(r.low().y, origin_.y),
                                math::WrapSub(r.high().x, origin_.x),
                                math::WrapSub(r.high().y, origin_.y));
    };
    ClipColoredPolyline(simplified, relative(clip1), &pieces);
    if (drawTwice()) ClipColoredPolyline(simplified, relative(clip2), &pieces);
    clipped_ = true;
  }

  std::vector<base::reffed_ptr<renderer::VertexData>> vertexData;
  // builtPieces_ gets an entry only when vertex data was made, so it stays index-parallel with
  // vertexData.
  builtPieces_.clear();
  for (const ColoredPolylineGeometry& piece : pieces) {
    const std::vector<ColorPairPoint> entries = ColoredPolylineEntries(piece);
    if (entries.empty()) continue;
    if (auto data = ColoredPolylineData(entries, aa, wpp)) {
      vertexData.push_back(data);
      builtPieces_.push_back(piece.points);
    }
  }

  const MarkupCommonEntityState& common = behavior->GetCommonEntityState();
  // The texture is made once, on the first build that reaches this point, and then reused.
  if (!textureState_) {
    textureState_ = image_ ? CreateTextureState(image_) : nullptr;
    if (!textureState_) textureState_ = common.whiteTexture;
  }
  const auto gradient = behavior->GradientStateForWidth(aa);
  // With drawTwice every vertex data gets a second entity, drawn with the same states.
  for (int copy = 0; copy < (drawTwice() ? 2 : 1); ++copy) {
    for (const auto& data : vertexData) {
      auto entity = base::MakeReffed<renderer::Entity>();
      entity->SetVertexData(data, common.pass);
      if (textureState_) entity->SetState(textureState_, common.pass);
      entity->SetState(gradient, common.pass);
      if (common.basicBlend) entity->SetState(common.basicBlend, common.pass);
      AddEntity(entity, priority(), renderer, bin, behavior);
    }
  }
  // Reached only after a build, so the early return above leaves the previous zoom in place.
  lastZoom_ = zoom;
}

}  // namespace krvcore::vector
