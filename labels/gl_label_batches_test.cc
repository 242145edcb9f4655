/*
 * Tests the batches that draw many labels' text and icons together. Glyph groups are packed into
 * sub-batches of fixed vertex capacity, one map entry per texture; helpers build groups of
 * identical quads and read written vertices back from the mapped buffer. Point-label cases use
 * rendering copies whose glyphs have arrived and check how opaque and fading batches divide labels
 * by alpha, when vertex memory gets rewritten, and how icon batches pick up and drop sprites from
 * frame to frame.
 */
#include <doctest/doctest.h>

#include "labels/billboarded_glyph_batch.h"
#include "labels/gl_base_label_icon_batch.h"
#include "labels/gl_billboarded_point_label_batch.h"
#include "labels/gl_point_label.h"
#include "labels/gl_point_label_factory.h"
#include "labels/labeling_params.h"
#include "labels/point_label_test_support.h"
#include "labels/test_label_test_support.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"

namespace gl_label_batches_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::vector::BillboardedGlyphBatch;
using krvcore::vector::BillboardedGlyphQuadVertex;
using krvcore::vector::GLBillboardedPointLabelBatch;
using krvcore::vector::GLLabel;
using krvcore::vector::GLLabelTextBatch;
using krvcore::vector::testing::IconLineLabel;
using krvcore::vector::testing::TestLabel;
using krvcore::vector::testing::TestLabelShape;
using krvcore::vector::text::GlyphQuad;
using krvcore::vector::text::RenderableGlyphGroup;
using point_label_test::passes::kPassIDLabelTextOutlines;
using point_label_test::passes::kPassIDLabelTextStrokes;

// Builds quads copies of one quad; corner i sits at (i, -i) with an s of 0.25 i, so each written
// vertex shows which corner it came from. The colour bytes are the argb bits at 16, 8 and 0, then
// those at 24.
reffed_ptr<RenderableGlyphGroup> Group(const reffed_ptr<krvcore::renderer::TextureState>& texture,
                                       size_t quads, uint32_t argb = 0xFF000000u) {
  auto group = MakeReffed<RenderableGlyphGroup>(texture);
  GlyphQuad quad;
  for (int i = 0; i < 4; ++i) {
    quad.vertices[i] = {static_cast<float>(i), static_cast<float>(-i),
                        {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                         static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)},
                        0.25f * static_cast<float>(i), 0.5f};
  }
  group->quads().assign(quads, quad);
  return group;
}

// A test label whose shape is the zero-size rectangle at the point; the vertex case shows that
// point becoming the glyph centre.
reffed_ptr<TestLabel> LabelAt(Point2D at) {
  return MakeReffed<TestLabel>(nullptr, TestLabelShape(Rectangle2D(at, at)));
}

// The vertices the sub-batch holds, read from the buffer's own memory.
std::vector<BillboardedGlyphQuadVertex> Written(BillboardedGlyphBatch& batch, size_t count) {
  // Copies count vertices straight from the mapped buffer, then unmaps it before returning.
  BillboardedGlyphQuadVertex* mapped = batch.vertex_buffer()->BindAndMapVertices();
  REQUIRE(mapped != nullptr);
  std::vector<BillboardedGlyphQuadVertex> out(mapped, mapped + count);
  batch.vertex_buffer()->BindAndUnmapBuffer();
  return out;
}

struct BatchFixture {
  renderer_gl_test::ScopedKRVContext gl;
  reffed_ptr<krvcore::renderer::TextureState> texture =
      MakeReffed<krvcore::renderer::TextureState>(0u);
  // The last constructor argument marks the second batch as the one for fading labels; both use
  // the same stroke and outline passes.
  reffed_ptr<GLBillboardedPointLabelBatch> opaque = MakeReffed<GLBillboardedPointLabelBatch>(
      kPassIDLabelTextStrokes, kPassIDLabelTextOutlines, false);
  reffed_ptr<GLBillboardedPointLabelBatch> fading = MakeReffed<GLBillboardedPointLabelBatch>(
      kPassIDLabelTextStrokes, kPassIDLabelTextOutlines, true);
};

}  // namespace

TEST_CASE("the vertex layout of camera-facing glyphs is packed as GL reads it") {
  // At 28 bytes a vertex, 50,400 bytes hold 1,800 vertices; at six vertices, 168 bytes, a quad,
  // that is exactly 300 quads.
  CHECK(sizeof(BillboardedGlyphQuadVertex) == 28);
  CHECK(BillboardedGlyphBatch::kMaxVertexCount * sizeof(BillboardedGlyphQuadVertex) == 50400);
}

TEST_CASE("glyph groups fill a sub-batch to its capacity, then open another") {
  BatchFixture f;
  GLLabelTextBatch::SubbatchManager manager(f.opaque.get());
  auto a = LabelAt({0, 0});
  auto b = LabelAt({10, 0});
  // 100 and then 200 quads fill the first sub-batch's 300 exactly, so the next group, of one quad,
  // needs a second sub-batch.
  manager.AddGlyphGroup(a, Group(f.texture, 100), kPassIDLabelTextStrokes);
  manager.AddGlyphGroup(b, Group(f.texture, 200), kPassIDLabelTextStrokes);
  REQUIRE(manager.sub_batches().size() == 1);
  const auto& first = manager.sub_batches().begin()->second;
  CHECK(first->used_bytes() == 50400);
  manager.AddGlyphGroup(b, Group(f.texture, 1), kPassIDLabelTextStrokes);
  CHECK(manager.sub_batches().size() == 2);

  SUBCASE("a group larger than an empty sub-batch is never taken") {
    // 301 quads exceed even an empty sub-batch's 300, so the group is not added and no third
    // sub-batch opens.
    manager.AddGlyphGroup(a, Group(f.texture, 301), kPassIDLabelTextStrokes);
    CHECK(manager.sub_batches().size() == 2);
    for (const auto& [texture, batch] : manager.sub_batches()) {
      CHECK(batch->used_bytes() <= batch->capacity_bytes());
    }
  }
  SUBCASE("sub-batches without labels go at the clean-up") {
    // Removing b's 201 quads leaves the second sub-batch without labels, and Cleanup drops it; the
    // first keeps a's 100 quads, 16,800 bytes.
    manager.RemoveGlyphGroupsForLabel(b);
    manager.Cleanup(nullptr, nullptr);
    REQUIRE(manager.sub_batches().size() == 1);
    CHECK(manager.sub_batches().begin()->second->used_bytes() == 100 * 168);
  }
}

TEST_CASE("glyph vertices carry the label's alpha and a wrapped centre") {
  BatchFixture f;
  auto batch = reffed_ptr<BillboardedGlyphBatch>(
      static_cast<BillboardedGlyphBatch*>(
          f.fading->CreateEmptySubBatch(f.texture, kPassIDLabelTextStrokes).get()),
      krvcore::base::kTakeNewRef);
  // 2^30 - 10 east of an origin at 0 is 10 west of it, across the antimeridian.
  auto label = LabelAt({(1 << 29) - 10 + (1 << 29), 7});
  // Half alpha scales the group's own 0xFF alpha to 0x7F in each vertex's fourth colour byte,
  // while the colour bytes pass through.
  label->set_alpha(0.5f, false);
  batch->AddGlyphGroup(label, Group(f.texture, 2, 0xFF102030u));
  auto vao = batch->CreateVertexArrayObject(BillboardedGlyphBatch::kMaxVertexCount, "test");
  REQUIRE(batch->UpdateVertexData(vao));
  // Two quads of six vertices each give 12.
  const auto v = Written(*batch, 12);
  for (const auto& vertex : v) {
    CHECK(vertex.color[0] == 0x10);
    CHECK(vertex.color[1] == 0x20);
    CHECK(vertex.color[2] == 0x30);
    CHECK(vertex.color[3] == 0x7F);
    CHECK(vertex.center_x == -10.0f);
    CHECK(vertex.center_y == 7.0f);
  }
  // Corners 2, 0, 1, 0, 3, 1 of each quad.
  const float corner_x[6] = {2, 0, 1, 0, 3, 1};
  for (int i = 0; i < 6; ++i) {
    CHECK(v[static_cast<size_t>(i)].x == corner_x[i]);
    CHECK(v[static_cast<size_t>(i)].s == 0.25f * corner_x[i]);
  }
}

TEST_CASE("label versions tell re-layouts from quads rewritten in place") {
  renderer_gl_test::ScopedKRVContext gl;
  // A real glyph cache and text on the main run loop, laid out once before the version is taken.
  auto cache = MakeReffed<krvcore::vector::text::GlyphCache>("GlyphCache",
                                                             platform::RunLoop::main(), 1.0);
  auto text = MakeReffed<krvcore::vector::text::GLText>(cache);
  text->set_font(glyph_test::LabelFont("Tessly-Regular", 12));
  text->set_text("Harbour");
  text->set_baseline({{0, 0}, {100, 0}});
  text->set_outline_color(0xFFFFFFFFu);
  REQUIRE(text->UpdateRenderableDataIfNecessary(true));

  auto label = MakeReffed<krvcore::vector::testing::TextTestLabel>();
  label->texts = {text};
  // The version captures the label as laid out now; each Compare below measures the label against
  // that capture.
  const GLLabelTextBatch::LabelVersion version(*label);
  CHECK(version.Compare(*label) == GLLabelTextBatch::LabelVersion::kUnchanged);
  // A new colour rewrites quads in place, so the stored groups still match in number and layout.
  text->set_color(0xFF336699u);
  text->UpdateRenderableDataIfNecessary(true);
  CHECK(version.Compare(*label) == GLLabelTextBatch::LabelVersion::kRewriteQuads);
  // More groups than were stored, under the same generation: added again, never read past.
  GLLabelTextBatch::LabelVersion fewer(*label);
  // Dropping the last stored group leaves the label with a group this version never saw.
  fewer.group_versions.pop_back();
  CHECK(fewer.Compare(*label) == GLLabelTextBatch::LabelVersion::kReAdd);
  // New text means a new layout, which asks for the label to be added again.
  text->set_text("Harbour Road");
  text->UpdateRenderableDataIfNecessary(true);
  CHECK(version.Compare(*label) == GLLabelTextBatch::LabelVersion::kReAdd);
}

TEST_CASE("a text batch takes labels in two stages and moves its origin in jumps") {
  BatchFixture f;
  auto label = LabelAt({0, 0});
  // A second add keeps one entry; RemoveLabel reports whether the label was in the batch and
  // clears its batched flag.
  f.opaque->AddLabel(label);
  CHECK(label->batched());
  f.opaque->AddLabel(label);
  CHECK(f.opaque->labels_in_batch().size() == 1);
  CHECK(f.opaque->RemoveLabel(label));
  CHECK_FALSE(label->batched());
  CHECK_FALSE(f.opaque->RemoveLabel(label));

  const auto camera_at = [](int32_t x) { return point_label_test::MakeCamera({x, 0}, 10); };
  // A camera 999,999 units east leaves the origin at 0, while one 1,000,001 units east moves it to
  // the camera's point; with no labels no sub-batch is built.
  f.opaque->PrepareToDraw(nullptr, camera_at(999999), true, GLLabel::kRenderingFlagsNone, nullptr);
  CHECK(f.opaque->origin() == Point2D{0, 0});
  f.opaque->PrepareToDraw(nullptr, camera_at(1000001), true, GLLabel::kRenderingFlagsNone,
                          nullptr);
  CHECK(f.opaque->origin() == Point2D{1000001, 0});
  CHECK(f.opaque->strokes().sub_batches().empty());
}

namespace {

constexpr Point2D kAnchor{1 << 20, 1 << 20};

// Rendering copies of point labels with a text, and the pair of point-label text batches.
struct PointBatchFixture : BatchFixture {
  // A built rendering copy, with its glyphs in.
  reffed_ptr<krvcore::vector::GLPointLabel> Copy(float rotation = 1.0f) {
    // A point label anchored on kAnchor, with the given rotation and one text element in style 1.
    auto point = env.Copy(point_label_test::POIParts(kAnchor).Rotation(rotation).Primary(
        {krvcore::model::LabelElement::MakeTextElement("Quay", point_label_test::StyleNumber(1))}));
    // Two prepares with glyph delivery between them, so the second one sees the glyphs the first
    // asked for.
    for (int i = 0; i < 2; ++i) {
      point->PrepareToDraw(&renderer, env.params->camera, true, GLLabel::kRenderingFlagsNone,
                           nullptr);
      point_label_test::DeliverGlyphs(*env.atlases->glyph_cache());
    }
    return point;
  }

  krvcore::renderer::EntityRenderer renderer;
  point_label_test::LabelEnvironment env{
      point_label_test::MakeCamera(kAnchor, 15),
      point_label_test::Table({point_label_test::LabelStyle({})})};
};

BillboardedGlyphBatch& FirstSubBatch(const GLBillboardedPointLabelBatch& batch) {
  REQUIRE_FALSE(batch.strokes().sub_batches().empty());
  // Requires at least one stroke sub-batch; with a single label it is the one that label filled.
  return static_cast<BillboardedGlyphBatch&>(*batch.strokes().sub_batches().begin()->second);
}

}  // namespace

TEST_CASE_FIXTURE(PointBatchFixture, "opaque and fading batches split point labels by alpha") {
  auto label = Copy();
  // At full alpha a label suits only the opaque batch; at 0.5 only the fading one.
  CHECK(opaque->CanRenderLabel(label));
  CHECK_FALSE(fading->CanRenderLabel(label));
  label->set_alpha(0.5f, false);
  CHECK_FALSE(opaque->CanRenderLabel(label));
  CHECK(fading->CanRenderLabel(label));
  // Crossing 1.0 drops the label from the batch that took it.
  fading->AddLabel(label);
  label->set_alpha(1.0f, false);
  // At 1.0 the label no longer suits the fading batch, which drops it here and clears its batched
  // flag.
  fading->RemoveNonRenderableLabels();
  CHECK(fading->labels_in_batch().empty());
  CHECK_FALSE(label->batched());

  SUBCASE("ground labels and scaled labels draw their own text") {
    // A rotation of 45 instead of the default 1.0, or a scale of 1.3, makes the opaque batch
    // refuse the label.
    CHECK_FALSE(opaque->CanRenderLabel(Copy(45)));
    label->SetScale(1.3f, krvcore::vector::GLPointLabel::kScaleImmediate);
    CHECK_FALSE(opaque->CanRenderLabel(label));
  }
  SUBCASE("a glyph group larger than an empty sub-batch keeps the label out") {
    const auto& group = (*label->GetGLTexts())[0]->fill_groups()[0];
    // One quad past the 300 a sub-batch holds is refused; exactly 300 is accepted.
    group->quads().resize(301);
    CHECK_FALSE(opaque->CanRenderLabel(label));
    group->quads().resize(300);
    CHECK(opaque->CanRenderLabel(label));
  }
}

TEST_CASE_FIXTURE(PointBatchFixture, "an opaque batch follows the camera without rewriting vertices") {
  auto label = Copy();
  opaque->AddLabel(label);
  auto camera = point_label_test::MakeCamera(kAnchor, 15);
  // camera_changed is true, so this frame writes the label's vertices.
  CHECK(opaque->PrepareToDraw(nullptr, camera, true, GLLabel::kRenderingFlagsNone, nullptr));
  BillboardedGlyphBatch& sub = FirstSubBatch(*opaque);
  // Mark the written memory, then move the camera.
  BillboardedGlyphQuadVertex* mapped = sub.vertex_buffer()->BindAndMapVertices();
  mapped[0].x = 12345;
  sub.vertex_buffer()->BindAndUnmapBuffer();
  // A camera 900 units east with other settings: the marker survives, so the opaque batch moved
  // with it without rewriting vertices.
  CHECK(opaque->PrepareToDraw(nullptr, point_label_test::MakeCamera({kAnchor.x + 900, kAnchor.y}, 15, 30),
                              true, GLLabel::kRenderingFlagsNone, nullptr));
  CHECK(Written(sub, 1)[0].x == 12345);

  // A fading batch rewrites its vertices when a label's alpha changed.
  opaque->RemoveLabel(label);
  label->set_alpha(0.5f, false);
  fading->AddLabel(label);
  fading->PrepareToDraw(nullptr, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
  BillboardedGlyphBatch& faded = FirstSubBatch(*fading);
  mapped = faded.vertex_buffer()->BindAndMapVertices();
  mapped[0].x = 12345;
  faded.vertex_buffer()->BindAndUnmapBuffer();
  label->set_alpha(0.25f, false);
  REQUIRE(label->alpha_changed());
  // camera_changed is false, so only the label's changed alpha can make the batch rewrite the
  // marked vertex.
  fading->PrepareToDraw(nullptr, camera, false, GLLabel::kRenderingFlagsNone, nullptr);
  CHECK(Written(faded, 1)[0].x != 12345);

  // All labels gone: the sub-batches go at the next frame.
  fading->RemoveLabel(label);
  // With no labels left, this frame removes the sub-batches.
  fading->PrepareToDraw(nullptr, camera, false, GLLabel::kRenderingFlagsNone, nullptr);
  CHECK(fading->strokes().sub_batches().empty());
}

TEST_CASE_FIXTURE(PointBatchFixture, "icon batches take the sprites of the labels they accept") {
  auto icons = env.atlases->icon_texture_cache();
  // A 6 by 6 solid icon added to the environment's icon cache.
  auto icon = icons->AddIconForName("dot", *point_label_test::SolidImage(6, 6, 0xFF00FF00u));
  REQUIRE(icon);
  // Every sprite shares the icon and differs only in its x on the ground.
  const auto sprite = [&](int32_t x) {
    return MakeReffed<krvcore::vector::Sprite>(icon, krvcore::math::Vector2f{}, Point2D{x, 0},
                                               false);
  };
  auto camera = point_label_test::MakeCamera({0, 0}, 15);
  auto ground = MakeReffed<krvcore::vector::GLGroundPlaneLabelIconBatch>(
      point_label_test::passes::kPassIDGroundPlaneLabelIcons);
  auto line = MakeReffed<IconLineLabel>(
      std::vector<reffed_ptr<krvcore::vector::Sprite>>{sprite(0), sprite(100)},
      point_label_test::passes::kPassIDGroundPlaneLabelIcons);
  auto elsewhere = MakeReffed<IconLineLabel>(
      std::vector<reffed_ptr<krvcore::vector::Sprite>>{sprite(0)},
      point_label_test::passes::kPassIDBillboardedLabelIcons);
  // The ground batch takes a line label with sprites for its own pass, but refuses one for the
  // billboarded pass and a plain test label.
  CHECK(ground->CanRenderLabel(line));
  CHECK_FALSE(ground->CanRenderLabel(elsewhere));
  CHECK_FALSE(ground->CanRenderLabel(LabelAt({0, 0})));

  ground->AddLabel(line);
  CHECK(line->in_batch_);
  // The first frame builds one sprite entity holding both of the label's sprites.
  CHECK(ground->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr));
  REQUIRE(ground->sprite_group()->entities().size() == 1);
  CHECK((*ground->sprite_group()->entities().begin())->NumSprites() == 2);
  // A rebuilt sprite list is swapped in at the next frame.
  line->Replace({sprite(50)});
  CHECK(ground->PrepareToDraw(&renderer, camera, false, GLLabel::kRenderingFlagsNone, nullptr));
  CHECK((*ground->sprite_group()->entities().begin())->NumSprites() == 1);
  // Removal clears in_batch_ at once; the label's record goes at the next frame.
  CHECK(ground->RemoveLabel(line));
  CHECK_FALSE(line->in_batch_);
  ground->PrepareToDraw(&renderer, camera, false, GLLabel::kRenderingFlagsNone, nullptr);
  CHECK(ground->records().empty());

  // A point label given up before the batch's first frame never reaches the sprite group.
  auto billboarded = MakeReffed<krvcore::vector::GLBillboardedLabelIconBatch>(
      point_label_test::passes::kPassIDBillboardedLabelIcons);
  auto point = Copy();
  // Added and removed before any frame: the second removal reports false, and the frame leaves no
  // records and no entities.
  billboarded->AddLabel(point);
  CHECK(billboarded->RemoveLabel(point));
  CHECK_FALSE(billboarded->RemoveLabel(point));
  billboarded->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
  CHECK(billboarded->records().empty());
  CHECK(billboarded->sprite_group()->entities().empty());
}

}  // namespace gl_label_batches_cases
