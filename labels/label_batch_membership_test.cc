#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "labels/billboarded_glyph_batch.h"
#include "labels/gl_base_label_icon_batch.h"
#include "labels/gl_billboarded_point_label_batch.h"
#include "labels/gl_simple_line_label_batch.h"
#include "labels/gl_text.h"
#include "labels/glyph_test_support.h"
#include "labels/point_label_test_support.h"
#include "labels/simple_line_glyph_batch.h"
#include "labels/test_label_test_support.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_render_test_support.h"

// Labels join and leave a batch at once but move in and out of its sub-batches and sprite group
// at the next frame. Whatever the calls between two frames, the frame after them must draw each
// label the batch holds exactly once and nothing of a label it gave up.
namespace label_batch_membership_cases {

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::model::Point2D;
using krvcore::vector::GLLabel;
using krvcore::vector::GLLabelTextBatch;
using krvcore::vector::testing::TextTestLabel;
using krvcore::vector::text::GLText;
using krvcore::vector::text::GlyphQuadVertex;
namespace passes = point_label_test::passes;

// Calls on label A between the first and the second frame: 'a' adds it, 'r' removes it.
struct Sequence {
  const char* calls;
  bool held_before;  // A was added before the first frame, so its glyphs or sprites stand.
  bool held_after;
};
constexpr Sequence kSequences[] = {
    {"ra", true, true},  {"rar", true, false}, {"rara", true, true}, {"rr", true, false},
    {"a", true, true},   {"ar", false, false}, {"ara", false, true}, {"aa", false, true},
    {"arr", false, false},
};

// Applies the calls, checking that a removal answers whether the batch held the label.
template <class Batch>
void Apply(Batch& batch, const reffed_ptr<GLLabel>& label, const Sequence& sequence) {
  bool held = sequence.held_before;
  for (const char* call = sequence.calls; *call != '\0'; ++call) {
    if (*call == 'a') {
      batch.AddLabel(label);
      held = true;
    } else {
      CHECK(batch.RemoveLabel(label) == held);
      held = false;
    }
  }
}

constexpr Point2D kCenter{1 << 29, 1 << 29};
// Far enough east of A that no glyph of one lies among those of the other.
constexpr Point2D kSecondCenter{kCenter.x + 100000, kCenter.y};

// One vertex as the test compares it: position, texture coordinate and, for camera-facing
// glyphs, the label centre.
using Key = std::array<float, 6>;

// The line batch moves each glyph by its label's centre relative to the origin.
struct LineKind {
  using Batch = krvcore::vector::GLSimpleLineLabelBatch;
  using SubBatch = krvcore::vector::SimpleLineGlyphBatch;
  static reffed_ptr<Batch> Make() {
    return MakeReffed<Batch>(passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines,
                             false);
  }
  static Key Of(const GlyphQuadVertex& v) { return {v.x, v.y, v.s, v.t, 0, 0}; }
  static Key Expected(const GlyphQuadVertex& v, float cx, float cy) {
    return {v.x + cx, v.y + cy, v.s, v.t, 0, 0};
  }
};

// The point batch keeps glyph offsets in pixels and the centre apart.
struct PointKind {
  using Batch = krvcore::vector::GLBillboardedPointLabelBatch;
  using SubBatch = krvcore::vector::BillboardedGlyphBatch;
  static reffed_ptr<Batch> Make() {
    return MakeReffed<Batch>(passes::kPassIDLabelTextStrokes, passes::kPassIDLabelTextOutlines,
                             false);
  }
  static Key Of(const krvcore::vector::BillboardedGlyphQuadVertex& v) {
    return {v.x, v.y, v.s, v.t, v.center_x, v.center_y};
  }
  static Key Expected(const GlyphQuadVertex& v, float cx, float cy) {
    return {v.x, v.y, v.s, v.t, cx, cy};
  }
};

template <class Kind>
struct TextBatchFixture {
  ~TextBatchFixture() { point_label_test::DeliverGlyphs(*cache); }

  // A label of one text with an outline: `glyphs` letters, all of one atlas texture.
  reffed_ptr<TextTestLabel> Label(Point2D center, size_t glyphs) {
    auto text = MakeReffed<GLText>(cache);
    text->set_font(glyph_test::LabelFont("Tessly-Regular", 12));
    std::string letters;
    for (size_t i = 0; i < glyphs; ++i) letters += "Harbourgate"[i % 11];
    text->set_text(letters);
    text->set_baseline({{0, 0}, {static_cast<float>(glyphs) * 20, 0}});
    text->set_outline_color(0xFFFFFFFFu);
    REQUIRE(text->UpdateRenderableDataIfNecessary(true));
    REQUIRE(text->fill_groups().size() == 1);
    REQUIRE(text->fill_groups()[0]->quads().size() == glyphs);
    REQUIRE(text->outline_groups().size() == 1);
    auto label = MakeReffed<TextTestLabel>(center);
    label->texts = {text};
    return label;
  }

  bool Frame() {
    return batch->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
  }

  // What the manager's sub-batches hold, read back from their vertex buffers, sorted.
  static std::vector<Key> Written(const GLLabelTextBatch::SubbatchManager& manager) {
    std::vector<Key> keys;
    for (const auto& [texture, sub] : manager.sub_batches()) {
      auto& typed = static_cast<typename Kind::SubBatch&>(*sub);
      REQUIRE(typed.vertex_array());
      const uint32_t count = typed.vertex_array()->rendered_count();
      const auto* mapped = typed.vertex_buffer()->BindAndMapVertices();
      REQUIRE(mapped != nullptr);
      for (uint32_t i = 0; i < count; ++i) keys.push_back(Kind::Of(mapped[i]));
      typed.vertex_buffer()->BindAndUnmapBuffer();
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  // Each quad of each label once, its corners in the order of its two triangles.
  static std::vector<Key> Expected(const std::vector<reffed_ptr<TextTestLabel>>& labels,
                                   const Point2D& origin, bool outlines) {
    std::vector<Key> keys;
    for (const auto& label : labels) {
      const Point2D center = (label->LabelCenter() - origin).wrapXToWorldBounds();
      const auto& groups =
          outlines ? label->texts[0]->outline_groups() : label->texts[0]->fill_groups();
      for (const auto& group : groups) {
        for (const auto& quad : group->quads()) {
          for (int corner : {2, 0, 1, 0, 3, 1}) {
            keys.push_back(Kind::Expected(quad.vertices[corner], static_cast<float>(center.x),
                                          static_cast<float>(center.y)));
          }
        }
      }
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  // Used bytes of every sub-batch match the vertices it wrote.
  static void CheckUsedBytes(const GLLabelTextBatch::SubbatchManager& manager) {
    for (const auto& [texture, sub] : manager.sub_batches()) {
      CHECK(sub->used_bytes() == sub->vertex_array()->rendered_count() * sub->VertexSize());
      CHECK(sub->used_bytes() <= sub->capacity_bytes());
    }
  }

  renderer_gl_test::ScopedKRVContext gl;
  krvcore::renderer::EntityRenderer renderer;
  reffed_ptr<krvcore::vector::text::GlyphCache> cache =
      MakeReffed<krvcore::vector::text::GlyphCache>("GlyphCache", platform::RunLoop::main(), 1.0);
  reffed_ptr<krvcore::vector::Camera> camera = point_label_test::MakeCamera(kCenter, 15);
  reffed_ptr<typename Kind::Batch> batch = Kind::Make();
};

}  // namespace

TEST_CASE_TEMPLATE("any adds and removes between two frames leave each held label's glyphs once",
                   Kind, LineKind, PointKind) {
  struct Sizes {
    const char* name;
    size_t a, b;
  };
  // A's glyphs added again would fit beside both labels' in the first case; in the second they
  // would open a new sub-batch.
  for (const Sizes sizes : {Sizes{"fits the old sub-batch", 7, 11},
                            Sizes{"needs a new sub-batch", 200, 50}}) {
    for (const Sequence& sequence : kSequences) {
      CAPTURE(std::string(sizes.name));
      CAPTURE(std::string(sequence.calls));
      CAPTURE(sequence.held_before);
      TextBatchFixture<Kind> f;
      auto a = f.Label(kCenter, sizes.a);
      auto b = f.Label(kSecondCenter, sizes.b);
      f.batch->AddLabel(b);
      if (sequence.held_before) f.batch->AddLabel(a);
      CHECK(f.Frame());
      Apply(*f.batch, a, sequence);
      CHECK(a->batched() == sequence.held_after);
      f.Frame();

      std::vector<reffed_ptr<TextTestLabel>> held = {b};
      if (sequence.held_after) held.push_back(a);
      const Point2D origin = f.batch->origin();
      CHECK(f.Written(f.batch->strokes()) == f.Expected(held, origin, false));
      CHECK(f.Written(f.batch->outlines()) == f.Expected(held, origin, true));
      f.CheckUsedBytes(f.batch->strokes());
      f.CheckUsedBytes(f.batch->outlines());

      // Once every label is given up, no sub-batch is left behind.
      f.batch->RemoveLabel(b);
      f.batch->RemoveLabel(a);
      f.Frame();
      CHECK(f.batch->strokes().sub_batches().empty());
      CHECK(f.batch->outlines().sub_batches().empty());
    }
  }
}

TEST_CASE("any adds and removes between two frames leave each held label's icons once") {
  renderer_gl_test::ScopedKRVContext gl;
  krvcore::renderer::EntityRenderer renderer;
  auto atlases =
      MakeReffed<krvcore::vector::TextureAtlasesContext>(platform::RunLoop::main(), 1.0);
  auto icon = atlases->icon_texture_cache()->AddIconForName(
      "dot", *point_label_test::SolidImage(6, 6, 0xFF00FF00u));
  REQUIRE(icon);
  const auto sprite = [&](int32_t x) {
    return MakeReffed<krvcore::vector::Sprite>(icon, krvcore::math::Vector2f{}, Point2D{x, 0},
                                               false);
  };
  auto camera = point_label_test::MakeCamera({0, 0}, 15);
  using krvcore::vector::testing::IconLineLabel;

  for (const Sequence& sequence : kSequences) {
    CAPTURE(std::string(sequence.calls));
    CAPTURE(sequence.held_before);
    auto batch = MakeReffed<krvcore::vector::GLGroundPlaneLabelIconBatch>(
        passes::kPassIDGroundPlaneLabelIcons);
    auto a = MakeReffed<IconLineLabel>(
        std::vector<reffed_ptr<krvcore::vector::Sprite>>{sprite(0), sprite(100)},
        passes::kPassIDGroundPlaneLabelIcons);
    auto b = MakeReffed<IconLineLabel>(
        std::vector<reffed_ptr<krvcore::vector::Sprite>>{sprite(500)},
        passes::kPassIDGroundPlaneLabelIcons);
    const auto frame = [&] {
      return batch->PrepareToDraw(&renderer, camera, true, GLLabel::kRenderingFlagsNone, nullptr);
    };
    const auto sprites_drawn = [&] {
      size_t count = 0;
      for (const auto& entity : batch->sprite_group()->entities()) count += entity->NumSprites();
      return count;
    };
    batch->AddLabel(b);
    if (sequence.held_before) batch->AddLabel(a);
    CHECK(frame());
    Apply(*batch, a, sequence);
    CHECK(a->in_batch_ == sequence.held_after);
    frame();
    CHECK(batch->records().contains(a) == sequence.held_after);
    CHECK(sprites_drawn() == (sequence.held_after ? 3u : 1u));

    // A label held after the calls still takes its rebuilt sprites, and leaves with them.
    a->Replace({sprite(50)});
    frame();
    CHECK(sprites_drawn() == (sequence.held_after ? 2u : 1u));
    CHECK(batch->RemoveLabel(a) == sequence.held_after);
    CHECK(batch->RemoveLabel(b));
    frame();
    CHECK(batch->records().empty());
    CHECK(batch->sprite_group()->entities().empty());
  }
}

}  // namespace label_batch_membership_cases
