// Geometry cut for 16-bit indices: batches close before the item they cannot take, meshes are
// cut between primitives into pieces of at most 65,536 vertices that hold every primitive once,
// and a sequence of pieces is used and drawn as one.

#include "vector/sixteen_bit_meshes.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "renderer/builtin_shader_states.h"
#include "renderer/fixed_function_states.h"
#include "renderer/gl_render_test_support.h"

namespace sixteen_bit_meshes_cases {

using krvcore::base::kAdoptRef;
using krvcore::base::reffed_ptr;
using krvcore::math::Vector2f;
using krvcore::vector::CutIntoBatches;
using krvcore::vector::CutIntoSixteenBitMeshes;
using krvcore::vector::kMaxSixteenBitIndexedVertices;
using krvcore::vector::MakeSixteenBitVertexData;
using krvcore::vector::SixteenBitMesh;
using krvcore::vector::VertexDataSequence;

namespace {

// The corners the pieces draw, primitive after primitive and piece after piece, each as the
// position it has in the whole mesh; false when a piece is too large for 16-bit indices or names
// a vertex it lacks.
bool Drawn(const std::vector<SixteenBitMesh<Vector2f>>& pieces, size_t per,
           std::vector<Vector2f>* corners) {
  for (const auto& piece : pieces) {
    if (piece.vertices.size() > kMaxSixteenBitIndexedVertices) return false;
    if (piece.indices.size() % per != 0) return false;
    for (uint16_t index : piece.indices) {
      if (index >= piece.vertices.size()) return false;
      corners->push_back(piece.vertices[index]);
    }
  }
  return true;
}

}  // namespace

TEST_CASE("Batches close before the item they cannot take, never inside one") {
  struct Case {
    const char* what;
    std::vector<int> sizes;
    std::vector<std::vector<int>> batches;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"all in one", {2, 2, 2}, {{2, 2, 2}}},
      {"a new batch where the next item would pass the bound", {3, 3, 3, 5, 1}, {{3, 3}, {3}, {5, 1}}},
      {"an item too large for any batch has one of its own", {9, 2, 8, 1}, {{9}, {2}, {8}, {1}}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    const auto batches = CutIntoBatches<std::vector<int>>(
        c.sizes.size(),
        [&](const std::vector<int>& batch, size_t i) {
          int total = c.sizes[i];
          for (int size : batch) total += size;
          return total <= 6;
        },
        [&](std::vector<int>& batch, size_t i) { batch.push_back(c.sizes[i]); });
    CHECK(batches == c.batches);
  }
}

TEST_CASE("Meshes past 16-bit indices are cut between primitives, each drawn once") {
  struct Case {
    const char* what;
    size_t vertexCount;
    size_t per;
    // The whole-mesh indices of primitive i (the first `per` of them).
    std::function<std::array<uint32_t, 3>(uint32_t)> primitive;
    size_t primitiveCount;
    size_t pieces;  // 0: not checked
    // The first piece takes vertices up to the last index 16 bits name (0: not checked).
    size_t firstPieceVertices;
  };
  const Case cases[] = {
      {"a strip", 150000, 3, [](uint32_t i) { return std::array<uint32_t, 3>{i, i + 1, i + 2}; },
       149998, 3, 65536},
      {"a fan round one centre", 100001, 3,
       [](uint32_t i) { return std::array<uint32_t, 3>{0, i + 1, i + 2}; }, 99999, 2, 65536},
      {"corners far apart in the vertex list", 90000, 3,
       [](uint32_t i) {
         return std::array<uint32_t, 3>{i, (i + 45000) % 90000, (i * 7919 + 13) % 90000};
       },
       90000, 0, 0},
      // Its new corner counts once: the 65,536th vertex still goes into the first piece.
      {"degenerate triangles name their new corner twice", 70000, 3,
       [](uint32_t i) { return std::array<uint32_t, 3>{i, i + 1, i + 1}; }, 69999, 2, 65536},
      {"lines", 131072, 2, [](uint32_t i) { return std::array<uint32_t, 3>{2 * i, 2 * i + 1, 0}; },
       65536, 2, 65536},
      {"a mesh that fits stays whole", 65536, 3,
       [](uint32_t i) { return std::array<uint32_t, 3>{i, 65535 - i, (i + 1) % 65536}; }, 1000, 1,
       65536},
  };
  for (const Case& c : cases) {
    CAPTURE(c.what);
    // Positions follow the indices: distinct, and exact in single precision.
    std::vector<Vector2f> vertices;
    for (size_t i = 0; i < c.vertexCount; ++i) {
      vertices.push_back({static_cast<float>(i), static_cast<float>(i % 7)});
    }
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < c.primitiveCount; ++i) {
      const auto p = c.primitive(i);
      indices.insert(indices.end(), p.begin(), p.begin() + static_cast<long>(c.per));
    }
    const auto pieces = CutIntoSixteenBitMeshes(vertices, indices, c.per);
    REQUIRE_FALSE(pieces.empty());
    if (c.pieces > 0) CHECK(pieces.size() == c.pieces);
    if (c.firstPieceVertices > 0) CHECK(pieces[0].vertices.size() == c.firstPieceVertices);
    // Every primitive exactly once, in the order of the whole mesh: the pieces are consecutive
    // runs of it.
    std::vector<Vector2f> drawn, whole;
    for (uint32_t index : indices) whole.push_back(vertices[index]);
    CHECK(Drawn(pieces, c.per, &drawn));
    CHECK(drawn == whole);
    if (c.pieces == 1) {
      // Whole: the same vertices in the same order, the same indices.
      CHECK(pieces[0].vertices == vertices);
      CHECK(std::equal(pieces[0].indices.begin(), pieces[0].indices.end(), indices.begin(),
                       indices.end()));
    }
  }
}

TEST_CASE("A sequence of meshes is used and drawn as one vertex data") {
  renderer_gl_test::ScopedKRVContext scope;
  constexpr int kSize = 16;
  renderer_gl_test::ScopedRenderFramebuffer target(scope.state(), kSize, kSize);
  // The two triangles of clip space as two meshes: their shared diagonal runs through the
  // centres of the pixels on it, which the rasteriser must give to exactly one of them.
  using IVD = krvcore::renderer::InterleavedVertexData;
  const auto mesh = [](std::vector<Vector2f> corners) {
    return MakeSixteenBitVertexData(
        std::vector{SixteenBitMesh<Vector2f>{std::move(corners), {0, 1, 2}}},
        IVD::kVertexPosition2D, GL_TRIANGLES, "half");
  };
  CHECK_FALSE(MakeSixteenBitVertexData(std::vector<SixteenBitMesh<Vector2f>>{},
                                       IVD::kVertexPosition2D, GL_TRIANGLES, "none"));
  reffed_ptr<VertexDataSequence> both(new VertexDataSequence({mesh({{-1, -1}, {1, -1}, {1, 1}}),
                                                              mesh({{-1, -1}, {1, 1}, {-1, 1}})}),
                                      kAdoptRef);
  REQUIRE(both->UsingRef());
  for (const auto& part : both->parts()) CHECK(part->use_count() == 1);

  // Half-transparent red, blended: a pixel covered twice would be darker, one missed clear.
  reffed_ptr<krvcore::renderer::ColoredShaderState> red(
      new krvcore::renderer::ColoredShaderState({1, 0, 0, 0.5f}), kAdoptRef);
  reffed_ptr<krvcore::renderer::BlendState> blend(
      new krvcore::renderer::BlendState(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), kAdoptRef);
  REQUIRE(red->UsingRef());
  blend->PreDraw(nullptr, nullptr);
  renderer_gl_test::DrawInClipSpace(both.get(), red.get());
  blend->PostDraw(nullptr, nullptr);
  const auto first = renderer_gl_test::Pixel(0, 0);
  CHECK(first[0] >= 126);
  CHECK(first[0] <= 129);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      CAPTURE(x);
      CAPTURE(y);
      CHECK(renderer_gl_test::Pixel(x, y) == first);
    }
  }
  red->UsingUnref();
  both->UsingUnref();
  for (const auto& part : both->parts()) CHECK(part->use_count() == 0);
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace sixteen_bit_meshes_cases
