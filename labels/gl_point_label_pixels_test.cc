// Point labels drawn on Mesa into a framebuffer and read back: icons, text and boxes through the
// batches, and labels that draw themselves lying on the ground or scaled.

#include <doctest/doctest.h>

#include <array>
#include <cmath>

#include "labels/gl_base_label_icon_batch.h"
#include "labels/gl_billboarded_point_label_batch.h"
#include "labels/gl_point_label.h"
#include "labels/gl_point_label_factory.h"
#include "labels/label_pixels_test_support.h"
#include "labels/labeling_params.h"
#include "labels/point_label_test_support.h"
#include "platform/foundation/time_source.h"
#include "renderer/entity_renderer.h"
#include "renderer/fbo_render_target.h"
#include "renderer/krvx_time.h"
#include "renderer/ordered_render_bin.h"
#include "renderer/sprite_test_support.h"

namespace gl_point_label_pixels_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::LabelElement;
using krvcore::model::Point2D;
using krvcore::vector::GLLabel;
using krvcore::vector::GLPointLabel;
using namespace point_label_test;

// Side of the square framebuffer in pixels. At() counts from its centre, so the label-local x and
// y in the scans below run from -128 to 127.
constexpr int kSize = 256;
// The world point the camera is centred on and the anchor of every label here, so it maps to
// label-local (0, 0).
constexpr Point2D kAnchor{1 << 20, 1 << 20};
// The clear colour, as bytes R, G, B, A.
constexpr std::array<int, 4> kClear = {51, 102, 153, 255};

// The camera renders only these passes, and the fixture makes one ordered bin for each of them.
// The icon batch draws into the billboarded icon pass and the text batch into the outline and
// stroke passes.
constexpr std::array<krvcore::renderer::PassID, 4> kPasses = {
    passes::kPassIDLabelBackgrounds, passes::kPassIDBillboardedLabelIcons,
    passes::kPassIDLabelTextOutlines, passes::kPassIDLabelTextStrokes};

// Members are constructed in declaration order, so the GL context is made first and exists before
// the render texture, target, atlases and batches below are built.
struct PixelScene {
  PixelScene() {
    // With culling and depth testing off, each label quad reaches the framebuffer whatever its
    // winding, and the ordered bins alone decide what is drawn over what.
    target->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
    target->set_depth_test_enabled(false);
    // kClear's bytes divided by 255, so a pixel no label touches reads back as kClear. The checks
    // that pass a tolerance of 0 rely on this.
    target->SetClearColor({kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1});
    // One bin per label pass, in drawing order.
    std::vector<krvcore::renderer::RenderBin*> bins;
    for (krvcore::renderer::PassID pass : kPasses) {
      bins.push_back(new krvcore::renderer::OrderedRenderBin(pass));
    }
    renderer.AddRenderBins(bins);
    renderer.AddCamera(camera);
  }

  reffed_ptr<GLPointLabel> Copy(const POIParts& parts) { return env.Copy(parts); }


  // Frames until the label's glyphs are in and its boxes built, then draws and reads back.
  void Draw(const std::vector<reffed_ptr<GLPointLabel>>& labels, bool through_batches) {
    // A label that goes through the batches must first be accepted by both of them. Ground and
    // scaled labels are refused, so they are drawn with through_batches false and draw themselves.
    for (const auto& label : labels) {
      if (through_batches) {
        REQUIRE(text_batch->CanRenderLabel(label));
        REQUIRE(icon_batch->CanRenderLabel(label));
        text_batch->AddLabel(label);
        icon_batch->AddLabel(label);
      }
    }
    // Each round lets every label call PrepareToDraw and then has the pending glyphs delivered to
    // the cache, so a later round finds the glyphs it asked for. Labels prepare themselves even
    // when batched.
    for (int frame = 0; frame < 3; ++frame) {
      for (const auto& label : labels) {
        label->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
      }
      DeliverGlyphs(*atlases->glyph_cache());
    }
    // The batches prepare once, after the labels' rounds. Both atlases are then uploaded before
    // Draw so their textures hold the glyphs and icons this frame samples.
    text_batch->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
    icon_batch->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
    atlases->glyph_cache()->UploadTextureAtlases();
    atlases->icon_texture_cache()->UploadTextureAtlases();
    renderer.Draw(true);
    // Copies the whole framebuffer into pixels, 4 bytes per pixel; if the copy fails the test case
    // stops here.
    REQUIRE(target->SnapshotToMemory(pixels.data()));
  }

  // The pixel whose lower-left corner is the label-local point (x, y): the camera looks straight
  // down at the anchor, so label pixels are framebuffer pixels about the centre.
  std::array<int, 4> At(int x, int y) const {
    return label_pixels_test::PixelFromCentre(pixels, kSize, x, y);
  }
  // The default tolerance is 2; the checks for untouched background pass 0 instead.
  static bool Near(std::array<int, 4> a, std::array<int, 4> b, int tolerance = 2) {
    return label_pixels_test::Near(a, b, tolerance);
  }

  renderer_gl_test::ScopedKRVContext gl;
  platform::ManualTimeScope time{1000.0, 1000.0};
  std::unique_ptr<krvcore::renderer::KRVx_Time> clock{krvcore::renderer::KRVx_Time::CreateTime()};
  krvcore::renderer::EntityRenderer renderer{clock.get()};
  reffed_ptr<krvcore::renderer::FBORenderTarget> target =
      MakeReffed<krvcore::renderer::FBORenderTarget>(sprite_test::RenderTexture(kSize, kSize), 1.0f);
  // Zoom 15, centred on kAnchor, drawing exactly the passes in kPasses.
  reffed_ptr<krvcore::vector::Camera> camera = MakeReffed<krvcore::vector::Camera>(
      target, krvcore::vector::CameraPosition(kAnchor, 15, 0, 0, 0),
      std::vector<krvcore::renderer::PassID>(kPasses.begin(), kPasses.end()));
  // Text(..., 1) picks plain, opaque black with outline width 1 and no box; Text(..., 2) picks
  // boxed. Its fill 0xFF2040A0 is ARGB, which the fill checks below expect as R 0x20, G 0x40, B
  // 0xA0.
  std::shared_ptr<KRVModelStyle> plain = LabelStyle({.color = 0xFF000000u, .outline_width = 1});
  std::shared_ptr<KRVModelStyle> boxed =
      LabelStyle({.color = 0xFFFFFFFFu, .outline_width = 1, .box_fill = 0xFF2040A0u});
  LabelEnvironment env{camera, Table({plain, boxed})};
  const reffed_ptr<krvcore::vector::TextureAtlasesContext>& atlases = env.atlases;
  reffed_ptr<krvcore::vector::GLBillboardedPointLabelBatch> text_batch =
      MakeReffed<krvcore::vector::GLBillboardedPointLabelBatch>(
          passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines, false);
  // The icon batch refuses labels on the ground and scaled labels, as the last test checks, so
  // those add their own icons.
  reffed_ptr<krvcore::vector::GLBillboardedLabelIconBatch> icon_batch =
      MakeReffed<krvcore::vector::GLBillboardedLabelIconBatch>(
          passes::kPassIDBillboardedLabelIcons);
  // RGBA readback buffer of kSize × kSize × 4 bytes, filled by Draw.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize * 4);
};

LabelElement Icon(int width, int height, uint32_t argb) {
  return LabelElement::MakeIconElement(ImageIcon(width, height, argb));
}

LabelElement Text(const std::string& text, int64_t style) {
  return LabelElement::MakeTextElement(std::string(text), StyleNumber(style));
}

}  // namespace

TEST_CASE_FIXTURE(PixelScene, "a point label drawn through the batches: icon, name, boxed text") {
  // Half-transparent red, premultiplied in the atlas; a dark name; a white text in a blue box.
  auto label = Copy(POIParts(kAnchor)
                        .Primary({Icon(16, 16, 0x80FF0000u), Text("Mill", 1)})
                        .Secondary({Text("Ab", 2)})
                        .Relative({0x72}));
  Draw({label}, true);
  CHECK_FALSE(label->icons_added());  // the icon batch draws the icon
  CHECK(label->batched());            // the text batch draws the texts

  // The primary group is centred on the anchor: the icon at its left, the name after it.
  const float w = label->primary_group()->width();
  const float h = label->primary_group()->height();
  // The group is centred, so its left edge is -w/2 rounded to a pixel. The 16-pixel icon ends at
  // icon_left + 16, which is where the name element begins.
  const int icon_left = static_cast<int>(std::round(-w / 2));
  const auto& name = *label->primary_group()->rows()[0][1];
  const int name_left = icon_left + 16;
  // Rounded up so that a partly covered last pixel of the name still counts as inside.
  const int name_right = static_cast<int>(std::ceil(name_left + name.GetElementWidth()));

  // The icon's centre: its premultiplied colour over the clear colour.
  const int a = 0x80;
  // Source-over with a premultiplied source, src + dst·(255 − a)/255 in integers. Red: 128 +
  // 51·127/255 = 128 + 25 = 153. Green: 0 + 102·127/255 = 50. Blue: 0 + 153·127/255 = 76.
  const auto over = [a](int src, int dst) { return src + dst * (255 - a) / 255; };
  const std::array<int, 4> expected = {over(a, kClear[0]), over(0, kClear[1]), over(0, kClear[2]),
                                       255};
  // (icon_left + 8, 0) is the icon's centre and (icon_left + 1, -7) lies just inside its corner;
  // two pixels left of the icon must still be clear.
  CHECK(Near(At(icon_left + 8, 0), expected));
  CHECK(Near(At(icon_left + 1, -7), expected));
  CHECK(Near(At(icon_left - 2, 0), kClear));

  // The box: right of the primary group, centred on the anchor's line, filled opaque.
  const auto& boxed = *label->secondary_group()->rows()[0][0];
  // The secondary group begins at the primary's right edge, w/2 rounded, and its box is centred on
  // y = 0.
  const int left = static_cast<int>(std::round(w / 2));
  const int box_width = static_cast<int>(boxed.GetElementWidth());
  const int box_height = static_cast<int>(boxed.GetElementHeight());
  REQUIRE(label->background_entities().size() == 1);
  const std::array<int, 4> fill = {0x20, 0x40, 0xA0, 255};
  // Samples one pixel inside one corner and two inside the opposite corner. It then samples two
  // pixels outside the right edge and two past the edge at +box_height/2.
  CHECK(Near(At(left + 1, -box_height / 2 + 1), fill));
  CHECK(Near(At(left + box_width - 2, box_height / 2 - 2), fill));
  CHECK(Near(At(left + box_width + 2, 0), kClear));
  CHECK(Near(At(left + 2, box_height / 2 + 2), kClear));

  // Ink only inside the icon, the name's element and the box.
  int name_ink = 0;
  int box_ink = 0;
  // Scans every framebuffer pixel. Any pixel that differs from kClear at all outside the three
  // regions fails, and each region gets a pixel or two of slack at its edges.
  for (int y = -kSize / 2; y < kSize / 2; ++y) {
    for (int x = -kSize / 2; x < kSize / 2; ++x) {
      const auto p = At(x, y);
      const bool in_icon = x >= icon_left - 2 && x < icon_left + 18 && y >= -10 && y < 10;
      const bool in_name = x >= name_left - 1 && x <= name_right && y >= -h / 2 - 1 &&
                           y <= h / 2;
      const bool in_box = x >= left - 1 && x <= left + box_width && y >= -box_height / 2 - 1 &&
                          y <= box_height / 2;
      if (!in_icon && !in_name && !in_box && !Near(p, kClear, 0)) {
        CAPTURE(x);
        CAPTURE(y);
        FAIL("drawn outside the icon, the name and the box");
      }
      // Dark pixels in the name region away from the icon count as the name's ink, and bright
      // pixels in the box count as the white boxed text. More than 10 of each shows that both
      // texts were drawn.
      if (in_name && !in_icon && p[0] < 60 && p[1] < 60 && p[2] < 60) ++name_ink;
      if (in_box && p[0] > 200 && p[1] > 200 && p[2] > 200) ++box_ink;
    }
  }
  CHECK(name_ink > 10);
  CHECK(box_ink > 10);
}

TEST_CASE_FIXTURE(PixelScene, "two touching boxes of one style make one box; others stay apart") {
  // one_style uses the boxed style for both texts; two_styles pairs a boxed text with a plain one.
  auto one_style = Copy(POIParts(kAnchor).Primary({Text("Ab", 2), Text("Cd", 2)}));
  auto two_styles = Copy(POIParts(kAnchor).Primary({Text("Ab", 2), Text("Cd", 1)}));
  Draw({one_style}, false);
  // The two adjacent boxes of the same style merge into a single background entity.
  CHECK(one_style->background_entities().size() == 1);
  // The junction between the two texts is filled.
  const auto& first = *one_style->primary_group()->rows()[0][0];
  // The junction is the first text's right edge: the group's left edge, -width/2, plus that text's
  // width. It is sampled one pixel in from the edge at half the text's height, so it lies where
  // the two boxes meet.
  const int junction =
      static_cast<int>(std::round(-one_style->primary_group()->width() / 2 + first.GetElementWidth()));
  const std::array<int, 4> fill = {0x20, 0x40, 0xA0, 255};
  CHECK(Near(At(junction, static_cast<int>(first.GetElementHeight() / 2) - 1), fill));
  // two_styles is prepared by hand rather than through Draw: once to request glyphs, then again
  // after they are delivered, so its boxes are built without a draw.
  two_styles->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
  DeliverGlyphs(*atlases->glyph_cache());
  two_styles->PrepareToDraw(&renderer, camera, false, GLLabel::kRenderingFlagsNone, nullptr);
  CHECK(two_styles->background_entities().size() == 1);  // the plain text has no box
}

TEST_CASE_FIXTURE(PixelScene, "ink of a text without box stays inside its element") {
  auto label = Copy(POIParts(kAnchor).Primary({Text("Wharf", 1)}));
  Draw({label}, true);
  const auto& element = *label->primary_group()->rows()[0][0];
  const float half_w = element.GetElementWidth() / 2;
  const float half_h = label->primary_group()->height() / 2;
  int ink = 0;
  for (int y = -kSize / 2; y < kSize / 2; ++y) {
    for (int x = -kSize / 2; x < kSize / 2; ++x) {
      if (Near(At(x, y), kClear, 0)) continue;
      ++ink;
      // One pixel of slack around the element's centred box; any pixel differing from kClear
      // beyond that fails the test.
      const bool inside = x >= -half_w - 1 && x < half_w + 1 && y >= -half_h - 1 && y < half_h + 1;
      if (!inside) {
        CAPTURE(x);
        CAPTURE(y);
        FAIL("ink outside the text element");
      }
    }
  }
  // More than 20 ink pixels shows that the text was drawn at all.
  CHECK(ink > 20);
}

TEST_CASE_FIXTURE(PixelScene, "labels on the ground and scaled labels draw themselves in place") {
  const std::array<int, 4> green = {0x20, 0xC0, 0x40, 255};
  SUBCASE("turned by 90 degrees on the ground: 24 x 8 becomes 8 x 24 on a north-up map") {
    // A rotated label lies on the ground, so the icon batch refuses it and it is drawn without
    // batches; it then adds its own icon.
    auto label = Copy(POIParts(kAnchor).Rotation(90).Primary({Icon(24, 8, 0xFF20C040u)}));
    CHECK_FALSE(icon_batch->CanRenderLabel(label));
    Draw({label}, false);
    CHECK(label->icons_added());
    // Turned, 24 × 8 becomes 8 × 24, with half-sizes 4 and 12: (0, 10) and (-3, -10) are inside,
    // while (10, 0) and (0, 14) lie beyond them and stay clear.
    CHECK(Near(At(0, 10), green));
    CHECK(Near(At(-3, -10), green));
    CHECK(Near(At(10, 0), kClear));
    CHECK(Near(At(0, 14), kClear));
  }
  SUBCASE("scaled to 1.3: 24 x 8 becomes about 31 x 10") {
    auto label = Copy(POIParts(kAnchor).Primary({Icon(24, 8, 0xFF20C040u)}));
    // 24·1.3 = 31.2 and 8·1.3 = 10.4, giving half-sizes of about 15.6 and 5.2. So x = 14 and x =
    // -15 are inside, while x = 17 and y = 6 fall outside.
    label->SetScale(1.3f, GLPointLabel::kScaleImmediate);
    CHECK_FALSE(icon_batch->CanRenderLabel(label));
    Draw({label}, false);
    CHECK(Near(At(14, 0), green));
    CHECK(Near(At(-15, 0), green));
    CHECK(Near(At(17, 0), kClear));
    CHECK(Near(At(0, 6), kClear));
  }
}

}  // namespace gl_point_label_pixels_cases
