// Line labels drawn on Mesa into a framebuffer and read back, through the label renderer: by the
// line batch, by their own text entities while tilted, and across the antimeridian.

#include <doctest/doctest.h>

#include <array>
#include <cmath>
#include <string>

#include "labels/gl_line_label.h"
#include "labels/gl_line_label_factory.h"
#include "labels/label_icons.h"
#include "labels/label_renderer.h"
#include "labels/labeling_params.h"
#include "labels/line_label_test_support.h"
#include "labels/point_label_test_support.h"
#include "model/polygon_2d.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/fbo_render_target.h"
#include "renderer/krvx_time.h"
#include "renderer/ordered_render_bin.h"
#include "renderer/sprite_test_support.h"
#include "tiles/line_label.h"
#include "vector/line_labelable_feature.h"

namespace gl_line_label_pixels_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Vector2f;
using krvcore::model::Point2D;
using krvcore::vector::GLLabel;
using krvcore::vector::GLLineLabel;
using krvcore::vector::LabelIcons;
namespace passes = krvcore::renderer::KRVVectorMap;

// Framebuffer width and height in pixels. The camera's target projects near the centre, 128, which
// the tests compare centres and ink against.
constexpr int kSize = 256;
// The middle of the 1 << 30-wide world that the antimeridian case uses, far from either edge, so
// the bent road never wraps.
constexpr Point2D kTarget{1 << 29, 1 << 29};
// World units per pixel at zoom 15 on this target.
constexpr int32_t kPx = 128;
// The camera draws these three passes, and the scene gives each one an ordered bin: ground-plane
// icons, text outlines and text strokes.
constexpr std::array<krvcore::renderer::PassID, 3> kPasses = {passes::kPassIDGroundPlaneLabelIcons,
                                                              passes::kPassIDLabelTextOutlines,
                                                              passes::kPassIDLabelTextStrokes};

// Whether p lies inside the polygon, by the even-odd rule.
bool InsidePolygon(const std::vector<Vector2f>& polygon, Vector2f p) {
  // Casts a ray toward +x and toggles on each edge it crosses. j trails i, starting at the last
  // vertex, so the closing edge is tested too. An empty polygon runs no iteration and counts as
  // outside.
  bool inside = false;
  for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Vector2f a = polygon[i], b = polygon[j];
    // The first test needs a and b on opposite sides of p.y, so b.y != a.y and the division is
    // defined. Example: edge (0,0)-(0,10) and p (-1,5) cross at x 0, which is right of -1, so
    // inside toggles.
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

float DistanceToPolyline(const std::vector<Vector2f>& line, Vector2f p) {
  // Starts far beyond any screen distance, so a line of fewer than two points returns 1e9.
  float best = 1e9f;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const Vector2f a = line[i], b = line[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // Projects p onto the segment as a fraction t of its length, clamped to [0, 1] so points past
    // an end measure to that end. A zero-length segment uses its first point. Example: segment
    // (0,0)-(10,0) and p (15,3) give t 1.5, clamped to 1, distance hypot(5, 3) ≈ 5.83.
    float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    best = std::fmin(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
  }
  return best;
}

// A GL context, a kSize-square framebuffer, an entity renderer with one ordered bin per pass, a
// zoom-15 camera on a target and a label renderer, plus helpers to build line labels, draw them
// and read the pixels back.
struct LinePixelScene {
  explicit LinePixelScene(Point2D target = kTarget, double tilt_degrees = 0) {
    glyph_test::LabelFont("Tessly-Regular", 12);
    // With no culling and no depth test, every quad of every pass reaches the framebuffer whatever
    // its winding or order. The white clear is what Ink measures against.
    fbo->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
    fbo->set_depth_test_enabled(false);
    fbo->SetClearColor({1, 1, 1, 1});
    std::vector<krvcore::renderer::RenderBin*> bins;
    for (krvcore::renderer::PassID pass : kPasses) {
      bins.push_back(new krvcore::renderer::OrderedRenderBin(pass));
    }
    renderer.AddRenderBins(bins);
    // tilt_degrees is converted to radians here, and the camera is given only the three passes
    // above.
    camera = MakeReffed<krvcore::vector::Camera>(
        fbo,
        krvcore::vector::CameraPosition(target, 15, tilt_degrees * std::numbers::pi / 180, 0, 0),
        std::vector<krvcore::renderer::PassID>(kPasses.begin(), kPasses.end()));
    renderer.AddCamera(camera);
    labels = std::make_unique<krvcore::vector::LabelRenderer>(&renderer, camera, atlases);
    labels->set_animation_enabled(false);
  }
  ~LinePixelScene() {
    // Drops the label renderer first, then delivers any glyphs still pending in the cache, before
    // the members are destroyed in reverse declaration order.
    labels.reset();
    point_label_test::DeliverGlyphs(*atlases->glyph_cache());
  }

  // Builds a GLLineLabel directly, without the factory, with the scene's style, anchored at the
  // road's middle and drawing into the scene's passes and atlases. kAdoptRef adopts the reference
  // that new returns.
  reffed_ptr<GLLineLabel> Label(std::vector<Point2D> road, const std::string& text) {
    line_label_test::LabelParts parts;
    parts.text = text;
    auto label = reffed_ptr<GLLineLabel>(
        new GLLineLabel(nullptr, text, passes::kPassIDGroundPlaneLabelIcons,
                        passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines, style, 0,
                        line_label_test::Line(std::move(road)), 0, GLLineLabel::kAnchorMiddle, 0,
                        12, 1, 0, atlases, true, platform::RunLoop::main()),
        krvcore::base::kAdoptRef);
    return label;
  }

  // The rendering copy of the label the factory makes for a road named `text` with a
  // 24 x 12 red shield; null when it makes none.
  reffed_ptr<GLLineLabel> Shield(std::vector<Point2D> road, const std::string& text,
                                 int64_t anchor = GLLineLabel::kAnchorMiddle,
                                 float anchor_offset = 0) {
    krvcore::model::TextStyle text_style;
    text_style.color_ = 0xFF000000u;
    text_style.size_ = 12;
    text_style.leading_ratio_ = 1;
    // Carries both the text-style and the icon components. HasStyle passes a feature only when the
    // first group's style has text or an icon; otherwise Shield returns null at that check.
    auto shield_style = std::make_shared<KRVModelStyle>(
        KRVModelStyle::kComponentTextStyle | KRVModelStyle::kComponentIcon, std::vector<uint32_t>{},
        std::vector<krvcore::model::Stroke>{}, text_style, krvcore::model::TextBoxStyle{},
        krvcore::model::Stroke{}, nullptr, 0, 0, 15);
    auto table = point_label_test::Table({shield_style});
    // A single label group holding a text element with style number 1 and a 24 x 12 image icon.
    // The factory reads only the first group.
    std::vector<krvcore::model::LabelElement> elements = {
        krvcore::model::LabelElement::MakeTextElement(std::string(text),
                                                      point_label_test::StyleNumber(1)),
        krvcore::model::LabelElement::MakeIconElement(
            point_label_test::ImageIcon(24, 12, 0xFFFF0000u))};
    std::vector<krvcore::model::LabelGroup> groups;
    groups.emplace_back(std::move(elements), 5);
    // The road becomes the line label's only polyline, carrying the anchor and anchor offset under
    // test.
    auto line_label = std::make_shared<KRVLineLabel>(
        KRVRenderOpInfo(0, nullptr, 0, 0), KRVPolylineList{line_label_test::Line(std::move(road))},
        std::move(groups), krvcore::model::StyleID(), 1, 0.0f, anchor, anchor_offset, 0, -1, 0);
    // The feature sits at zoom 15, the zoom the factory passes on for the style lookup and the
    // label.
    auto feature = std::make_shared<krvcore::vector::LineLabelableFeature>(
        line_label, 15, MakeReffed<krvcore::vector::LabelSource>("base"),
        std::set<krvcore::model::IndoorID>(), false, KRVTileTypeBase(), table, 0);
    theme.scale_text_from_style = 1;
    // The factory reads camera, theme and atlases from these params. The remaining fields keep
    // their defaults.
    params->camera = camera;
    params->theme = &theme;
    params->atlases = atlases;
    auto factory = MakeReffed<krvcore::vector::GLLineLabelFactory>();
    // HasStyle first, then CreateLabel with min zoom 0; either step can end in null.
    if (!factory->HasStyle(*feature, *params)) return nullptr;
    auto made = factory->CreateLabel(feature, *params, 0, platform::RunLoop::main());
    if (!made) return nullptr;
    // The clone is what gets drawn. copy keeps its own reference and releases it at scope end, so
    // kTakeNewRef takes a separate one for the returned pointer.
    auto copy = made->Clone(platform::RunLoop::main());
    return reffed_ptr<GLLineLabel>(static_cast<GLLineLabel*>(copy.get()),
                                   krvcore::base::kTakeNewRef);
  }

  // Frames until the glyphs are in, then draws and reads back.
  void Draw(const reffed_ptr<GLLineLabel>& label) {
    // Runs three preparation frames, flagging only the first, and delivers the glyphs each frame
    // requested so later frames can lay out the text. Then it prepares once more, uploads the
    // glyph and icon atlases, draws once and snapshots, and the snapshot must succeed.
    labels->AddLabels({label});
    for (int frame = 0; frame < 3; ++frame) {
      labels->PrepareToDraw(frame == 0, GLLabel::kRenderingFlagsNone);
      point_label_test::DeliverGlyphs(*atlases->glyph_cache());
    }
    labels->PrepareToDraw(true, GLLabel::kRenderingFlagsNone);
    atlases->glyph_cache()->UploadTextureAtlases();
    atlases->icon_texture_cache()->UploadTextureAtlases();
    renderer.Draw(true);
    REQUIRE(fbo->SnapshotToMemory(pixels.data()));
  }

  // The screen position (pixels, as the camera gives them) of the framebuffer pixel's centre.
  Vector2f ScreenOf(int column, int row) const {
    // When y_down, framebuffer rows are mirrored: row 0 maps to y 255.5 and row 255 to 0.5. Either
    // way, +0.5 picks the pixel's centre.
    const float y = y_down ? static_cast<float>(kSize - 1 - row) : static_cast<float>(row);
    return {column + 0.5f, y + 0.5f};
  }
  // R, G, B of the pixel (the snapshot holds B, G, R, A).
  std::array<int, 3> Color(int column, int row) const {
    // Four bytes per pixel, row-major, kSize pixels per row.
    const size_t i = (static_cast<size_t>(row) * kSize + column) * 4;
    return {pixels[i + 2], pixels[i + 1], pixels[i]};
  }
  bool Ink(int column, int row) const {
    const size_t i = (static_cast<size_t>(row) * kSize + column) * 4;
    // Any channel under 200 counts as ink against the white clear, so very light edge pixels are
    // ignored.
    return pixels[i] < 200 || pixels[i + 1] < 200 || pixels[i + 2] < 200;
  }
  // Screen positions of every ink pixel, comparable with camera projections.
  std::vector<Vector2f> InkPixels() const {
    std::vector<Vector2f> out;
    for (int row = 0; row < kSize; ++row) {
      for (int column = 0; column < kSize; ++column) {
        if (Ink(column, row)) out.push_back(ScreenOf(column, row));
      }
    }
    return out;
  }
  // Maps world points to screen pixels through the scene camera, the same space ScreenOf gives.
  std::vector<Vector2f> Project(const std::vector<Point2D>& points) const {
    std::vector<Vector2f> out;
    for (const Point2D& p : points) out.push_back(camera->GetScreenCoordinatesPx(p));
    return out;
  }

  // Declared first, so the context is made before, and torn down after, every GL-holding member
  // below.
  renderer_gl_test::ScopedKRVContext gl;
  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer renderer{clock.get()};
  reffed_ptr<krvcore::renderer::FBORenderTarget> fbo =
      MakeReffed<krvcore::renderer::FBORenderTarget>(sprite_test::RenderTexture(kSize, kSize),
                                                     1.0f);
  // Set in the constructor body, after fbo and the other initialised members exist.
  reffed_ptr<krvcore::vector::Camera> camera;
  reffed_ptr<krvcore::vector::TextureAtlasesContext> atlases =
      MakeReffed<krvcore::vector::TextureAtlasesContext>(platform::RunLoop::main(), 1.0);
  std::unique_ptr<krvcore::vector::LabelRenderer> labels;
  krvcore::vector::LabelTheme theme;
  reffed_ptr<krvcore::vector::LabelingParams> params =
      MakeReffed<krvcore::vector::LabelingParams>();
  std::shared_ptr<KRVModelStyle> style = point_label_test::LabelStyle({.color = 0xFF000000u});
  // kSize × kSize × 4 = 262,144 bytes for the B, G, R, A snapshot.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize * 4);
  // Whether the camera's screen y grows downwards while framebuffer rows grow upwards.
  bool y_down = true;
};

// A bent road of three segments through the target, west to east, in pixels at zoom 15.
std::vector<Point2D> BentRoad(Point2D middle) {
  // Pixel offsets are scaled by kPx to world units. The segments are about 46.6, 50 and 46.6
  // pixels, roughly 143 pixels end to end, and the outer two bend about 15 degrees.
  std::vector<Point2D> road;
  for (const Point2D px : {Point2D{-70, -12}, Point2D{-25, 0}, Point2D{25, 0}, Point2D{70, 12}}) {
    road.push_back(middle + Point2D{px.x * kPx, px.y * kPx});
  }
  return road;
}

// The mean x of the ink left and right of the label's centre: a wide first glyph and thin
// others put most ink at the start of the text.
float InkMeanX(const std::vector<Vector2f>& ink) {
  double sum = 0;
  for (const Vector2f& p : ink) sum += p.x;
  // An empty set gives 0 instead of dividing by zero.
  return ink.empty() ? 0 : static_cast<float>(sum / ink.size());
}

}  // namespace

// Draws the road in both directions. The reversed one must come out flipped, yet its ink must
// still lean left of the centre, so the text reads left to right either way.
TEST_CASE("a road name drawn by the line batch stays in its band and reads left to right") {
  for (const bool reversed : {false, true}) {
    CAPTURE(reversed);
    LinePixelScene scene;
    const Vector2f north = scene.camera->GetScreenCoordinatesPx(kTarget + Point2D{0, 10 * kPx});
    // If a point 10 pixels north projects above the middle, screen y grows downward, and ScreenOf
    // mirrors rows to match.
    scene.y_down = north.y < kSize / 2;
    std::vector<Point2D> road = BentRoad(kTarget);
    if (reversed) road = {road.rbegin(), road.rend()};
    auto label = scene.Label(road, "W....");
    scene.Draw(label);
    CHECK(label->batched());
    CHECK(label->flipped() == reversed);
    // The first bound is the collision band in world units. Every ink pixel must fall inside its
    // projection.
    const auto* band = dynamic_cast<const krvcore::model::Polygon2D*>(label->Bounds().at(0));
    REQUIRE(band != nullptr);
    const std::vector<Vector2f> screen_band = scene.Project(band->points());
    const std::vector<Vector2f> ink = scene.InkPixels();
    REQUIRE(ink.size() > 30);
    int outside = 0;
    for (const Vector2f& p : ink) outside += InsidePolygon(screen_band, p) ? 0 : 1;
    CHECK(outside == 0);
    const Vector2f center = scene.camera->GetScreenCoordinatesPx(label->LabelCenter());
    // In "W...." the wide W holds most of the ink, so reading left to right puts the mean x more
    // than 2 pixels left of the centre.
    CHECK(InkMeanX(ink) < center.x - 2);
  }
}

// At 30 degrees of tilt the label leaves the line batch and draws its own text entities. Neither
// of the first two text batches accepts it, and all ink stays within one text size of the
// projected centerline. y_down keeps its default here.
TEST_CASE("a tilted road name draws its own text over the road") {
  LinePixelScene scene(kTarget, 30);
  auto label = scene.Label(BentRoad(kTarget), "W....");
  scene.Draw(label);
  CHECK(label->tilt() != 0);
  CHECK_FALSE(label->batched());
  for (size_t i = 0; i < 2; ++i) {
    CHECK_FALSE(scene.labels->text_batches()[i]->CanRenderLabel(label));
  }
  CHECK_FALSE(label->text_group()->entities().empty());
  const std::vector<Vector2f> centerline = scene.Project(label->centerline()->vertices());
  const std::vector<Vector2f> ink = scene.InkPixels();
  REQUIRE(ink.size() > 30);
  float farthest = 0;
  for (const Vector2f& p : ink) farthest = std::fmax(farthest, DistanceToPolyline(centerline, p));
  CHECK(farthest <= label->text_size());
}

TEST_CASE("a road name just across the antimeridian draws beside the target") {
  constexpr int32_t kEdge = 1 << 30;  // world width; x wraps here
  // The camera sits 50 units west of the edge and the road is centred 50 units east of x 0. That
  // puts them 100 units apart across the wrap, under one pixel at 128 units per pixel, so the
  // label's centre must project within 4 pixels of the screen centre.
  const Point2D target{kEdge - 50, 1 << 29};
  for (const double tilt : {0.0, 30.0}) {
    CAPTURE(tilt);
    LinePixelScene scene(target, tilt);
    std::vector<Point2D> road;
    for (const Point2D& p : BentRoad({50, 1 << 29})) road.push_back(p);
    auto label = scene.Label(road, "W....");
    scene.Draw(label);
    // Only the flat view goes through the line batch, as in the tilted case above.
    CHECK(label->batched() == (tilt == 0));
    const std::vector<Vector2f> ink = scene.InkPixels();
    CHECK(ink.size() > 30);
    const Vector2f center = scene.camera->GetScreenCoordinatesPx(label->LabelCenter());
    CHECK(std::fabs(center.x - kSize / 2) < 4);
    float x0 = kSize, x1 = 0;
    for (const Vector2f& p : ink) {
      x0 = std::fmin(x0, p.x);
      x1 = std::fmax(x1, p.x);
    }
    // Ink on both sides of the centre shows the label drawn across the screen middle.
    CHECK(x0 < kSize / 2);
    CHECK(x1 > kSize / 2);
  }
}

TEST_CASE("an icon quad of a line label spans its border about its centre") {
  // Centre (5, 5), 20 x 10, with a border of 1: x spans 5 - 10 - 1 = -6 to 16 and y spans 5 - 5 -
  // 1 = -1 to 11. The corners come in the order min-min, max-max, min-max, max-min.
  const std::vector<Vector2f> corners = LabelIcons::QuadCorners({5, 5}, 20, 10, 1);
  CHECK(corners == std::vector<Vector2f>{{-6, -1}, {16, 11}, {-6, 11}, {16, -1}});
}

// Checks the shield flat and tilted. Its icon must go through the batch rather than be added on
// its own, red icon pixels must straddle the label's centre horizontally, and dark text pixels
// must stay within one text size of the projected centerline.
TEST_CASE("a shield label draws its icon on the ground and, tilted, its text over the road") {
  for (const double tilt : {0.0, 30.0}) {
    CAPTURE(tilt);
    LinePixelScene scene(kTarget, tilt);
    const Vector2f north = scene.camera->GetScreenCoordinatesPx(kTarget + Point2D{0, 10 * kPx});
    scene.y_down = north.y < kSize / 2;
    auto label = scene.Shield(BentRoad(kTarget), "A1");
    REQUIRE(label);
    REQUIRE(label->label_group() != nullptr);
    scene.Draw(label);
    CHECK(label->icons_rendered_in_batch());
    CHECK_FALSE(label->icons_added());
    CHECK(label->batched() == (tilt == 0));
    // Red icon pixels around the label's centre on screen.
    const Vector2f center = scene.camera->GetScreenCoordinatesPx(label->LabelCenter());
    int red = 0;
    float red_x0 = kSize, red_x1 = 0;
    std::vector<Vector2f> dark;
    for (int row = 0; row < kSize; ++row) {
      for (int column = 0; column < kSize; ++column) {
        const auto c = scene.Color(column, row);
        const Vector2f p = scene.ScreenOf(column, row);
        // Strong red with little green and blue counts as the icon. Pixels dark in all three
        // channels count as text.
        if (c[0] > 200 && c[1] < 60 && c[2] < 60) {
          ++red;
          red_x0 = std::fmin(red_x0, p.x);
          red_x1 = std::fmax(red_x1, p.x);
        } else if (c[0] < 100 && c[1] < 100 && c[2] < 100) {
          dark.push_back(p);
        }
      }
    }
    CHECK(red > 100);
    CHECK(red_x0 < center.x);
    CHECK(red_x1 > center.x);
    // The text is drawn, over the road.
    REQUIRE(dark.size() > 10);
    const std::vector<Vector2f> centerline = scene.Project(label->centerline()->vertices());
    float farthest = 0;
    for (const Vector2f& p : dark)
      farthest = std::fmax(farthest, DistanceToPolyline(centerline, p));
    CHECK(farthest <= label->text_size());
  }
}

// The road is about 143 pixels long. A start anchor 200 pixels in leaves no stretch, so Shield
// gets no label, while 20 pixels in does get one.
TEST_CASE("a road shorter than its label's anchor offset gets no label") {
  LinePixelScene scene;
  // 140 pixels of road; the label would start 200 pixels from its start.
  CHECK(scene.Shield(BentRoad(kTarget), "A1", GLLineLabel::kAnchorStart, 200) == nullptr);
  CHECK(scene.Shield(BentRoad(kTarget), "A1", GLLineLabel::kAnchorStart, 20) != nullptr);
}

}  // namespace gl_line_label_pixels_cases
