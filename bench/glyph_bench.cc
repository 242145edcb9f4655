// The cost of label text on one core: rasterising the 95 printable ASCII glyphs of label font 0
// at 32 px, filled and outlined, into an empty glyph cache, against rasterising them straight
// with FreeType and no cache; and shaping, laying out along a five-point path and grouping
// 1,000 twelve-character texts whose glyphs are loaded, against the same texts on a straight
// line. Prints medians, the work done and the ratios to the baselines.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "bench/label_bench_setup.h"
#include "labels/glyph_cache.h"
#include "labels/glyph_face.h"
#include "labels/glyph_set.h"
#include "labels/label_font.h"
#include "labels/renderable_glyph_group.h"
#include "labels/text_line.h"
#include "platform/foundation/run_loop.h"
#include "platform/text/font_face.h"
#include "renderer/ios_gl_context.h"
#include "vector/label_font_type.h"

namespace {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Vector2f;
using krvcore::vector::text::GlyphCache;
using krvcore::vector::text::GlyphFace;
using krvcore::vector::text::GlyphGroups;
using krvcore::vector::text::GlyphPosition;
using krvcore::vector::text::GlyphSet;
using krvcore::vector::text::TextLine;
using krvcore::vector::text::TextureAtlasGlyph;

// Used twice, as the size of the label font and as FreeType's character size, so both paths draw
// glyphs of the same size.
constexpr float kFontSize = 32;
// Also keys the outline glyph set in the cache, and sets the stroker's radius at half this width.
constexpr float kOutlineWidth = 2.8f;
constexpr int kTextCount = 1000;
// With kTextCount, this gives 12,000 characters for each layout run.
constexpr int kTextLength = 12;

using bench::MedianMilliseconds;

// The glyphs FreeType draws for the same glyph ids, filled and stroked the way the glyph sets
// stroke them (radius half the width, bevel joins), each kept as its own bitmap.
class PlainRasterizer {
 public:
  // When the face does not open, ok_ stays false and the stroker is never made, so the
  // destructor's null checks skip it.
  explicit PlainRasterizer(const platform::FontFile& file) {
    FT_Init_FreeType(&library_);
    ok_ = FT_New_Face(library_, file.path.c_str(), file.index, &face_) == 0;
    if (!ok_) return;
    // The character size is in 26.6 fixed point at 72 dpi, so 32 * 64 = 2048 gives an em of 32 px.
    FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(kFontSize * 64)), 72, 72);
    FT_Stroker_New(library_, &stroker_);
    // The radius is in 26.6 units: 2.8 * 32 = 89.6, which rounds to 90, or 1.40625 px. That is
    // half of kOutlineWidth, with butt caps and bevel joins.
    FT_Stroker_Set(stroker_, static_cast<FT_Fixed>(std::lround(kOutlineWidth * 32)),
                   FT_STROKER_LINECAP_BUTT, FT_STROKER_LINEJOIN_BEVEL, 0);
  }
  // Release runs first, because the kept bitmaps come from library_ and must be freed before the
  // library is done.
  ~PlainRasterizer() {
    Release();
    if (stroker_) FT_Stroker_Done(stroker_);
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  PlainRasterizer(const PlainRasterizer&) = delete;
  PlainRasterizer& operator=(const PlainRasterizer&) = delete;

  bool ok() const { return ok_; }
  // This serves as each timed run's setup, so every run starts with no bitmaps kept and frees none
  // while it is timed.
  void Release() {
    for (FT_Glyph glyph : bitmaps_) FT_Done_Glyph(glyph);
    bitmaps_.clear();
  }
  // Loads the unhinted outline and never the font's own bitmap, strokes it when asked, then
  // renders an anti-aliased bitmap. If a step fails, the glyph is dropped without a message, so
  // fewer bitmaps can be kept than were asked for.
  void Rasterize(uint16_t id, bool outlined) {
    if (FT_Load_Glyph(face_, id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
    FT_Glyph glyph;
    if (FT_Get_Glyph(face_->glyph, &glyph) != 0) return;
    // The last argument, 1, destroys the source glyph, so `glyph` now holds the stroked one.
    if (outlined) FT_Glyph_Stroke(&glyph, stroker_, 1);
    // Here too the source is replaced on success. On failure, the glyph made so far still has to
    // be freed.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
      FT_Done_Glyph(glyph);
      return;
    }
    bitmaps_.push_back(glyph);
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  FT_Stroker stroker_ = nullptr;
  bool ok_ = false;
  // Owned here until Release.
  std::vector<FT_Glyph> bitmaps_;
};

// What one text keeps after it was laid out and grouped.
struct LaidOutText {
  // Stays empty when shaping gives no line; the entry's other fields then stay empty too.
  std::optional<TextLine> line;
  std::vector<GlyphPosition> positions;
  // One slot per glyph id of the line, in the same order, filled by the set's GetGlyphs.
  std::vector<reffed_ptr<TextureAtlasGlyph>> fill_glyphs;
  std::vector<reffed_ptr<TextureAtlasGlyph>> outline_glyphs;
  // Fill and outline are grouped apart, each with its own colour value.
  GlyphGroups fill_groups;
  GlyphGroups outline_groups;
};

// Deterministic texts of printable ASCII letters, digits and spaces, all different.
std::vector<std::string> MakeTexts() {
  // 66 characters, because kAlphabetSize drops the terminating NUL.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-'";
  constexpr size_t kAlphabetSize = sizeof(kAlphabet) - 1;
  std::vector<std::string> texts;
  // A linear congruential generator modulo 2^32, through unsigned wraparound, with a fixed seed,
  // so every run gets the same texts. The first step gives 87,628,868; shifted right by 16 that is
  // 1337, and 1337 % 66 = 17, so the first character is 'R'.
  uint32_t state = 12345;
  for (int i = 0; i < kTextCount; ++i) {
    std::string text;
    for (int c = 0; c < kTextLength; ++c) {
      state = state * 1664525u + 1013904223u;
      // Takes the upper bits of the state rather than its low ones.
      text.push_back(kAlphabet[(state >> 16) % kAlphabetSize]);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

// Shapes each text, lays it out along `baseline`, looks its glyph ids up in both sets and groups
// them by texture. It returns the number of glyph ids over the texts that shaped. `out` must
// already hold at least texts.size() entries, since it is indexed, not grown.
size_t LayOutTexts(const std::vector<std::string>& texts, const platform::TextFont& font,
                   const std::vector<Vector2f>& baseline, GlyphSet* fill, GlyphSet* outline,
                   std::vector<LaidOutText>* out) {
  size_t glyphs = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    LaidOutText& text = (*out)[i];
    text.line = krvcore::vector::text::CreateCTLine(texts[i], font, 0);
    if (!text.line) continue;
    const auto& ids = text.line->glyphs;
    krvcore::vector::text::LayoutCTLine(*text.line, baseline, 0, 0, 1, &text.positions);
    // Every slot starts null before the set writes its glyphs into the array.
    text.fill_glyphs.assign(ids.size(), nullptr);
    text.outline_glyphs.assign(ids.size(), nullptr);
    fill->GetGlyphs(ids.data(), ids.size(), text.fill_glyphs.data());
    outline->GetGlyphs(ids.data(), ids.size(), text.outline_glyphs.data());
    text.fill_groups = krvcore::vector::text::GroupGlyphsByTexture(
        text.positions, text.fill_glyphs, 0xFF202020u, 1);
    text.outline_groups = krvcore::vector::text::GroupGlyphsByTexture(
        text.positions, text.outline_glyphs, 0xFFFFFFFFu, 1);
    // Counts ids as shaped, whether or not a set had each glyph.
    glyphs += ids.size();
  }
  return glyphs;
}

}  // namespace

int main(int argc, char** argv) {
  // An odd count, so a median is one run's time.
  constexpr int kRuns = 21;
  // The bundle is the first argument when one is given, else the build's resource folder.
  if (!bench::RegisterLabelFont(argc, argv, KRV_BENCH_RESOURCES_DIR)) return 1;
  const std::string font_name = krvcore::vector::GetFontNameForLabelFont(0);
  const auto font = krvcore::vector::CreateCTFontForLabelFont(0, kFontSize);
  // Both faces are needed: the FontFace gives the file for FreeType, and the GlyphFace feeds the
  // cache.
  const auto font_face = font ? platform::FontFace::forFont(*font) : std::nullopt;
  const auto glyph_face = font ? GlyphFace::Create(*font) : nullptr;
  if (!font_face || !glyph_face) {
    std::fprintf(stderr, "label font 0 has no face\n");
    return 1;
  }
  // Stays current until the end, so the cache's atlases are made in this context.
  const auto context = bench::MakeCurrentGLContext();
  if (!context) return 1;

  std::vector<uint16_t> ascii;
  // Code points 0x20 to 0x7E, 95 of them. Repeated glyph ids are kept, so a repeated id is
  // rasterised again.
  for (uint32_t c = 0x20; c <= 0x7E; ++c) ascii.push_back(glyph_face->GlyphForCharacter(c));

  // (a) The printable ASCII glyphs, filled and outlined, into an empty cache.
  PlainRasterizer plain(font_face->file());
  if (!plain.ok()) {
    std::fprintf(stderr, "FreeType cannot open %s\n", font_face->file().path.c_str());
    return 1;
  }
  // 95 ids, each filled and outlined, gives 190 rasterisations per run.
  const double plain_ms = MedianMilliseconds(
      kRuns, [&] { plain.Release(); },
      [&] {
        for (uint16_t id : ascii) {
          plain.Rasterize(id, false);
          plain.Rasterize(id, true);
        }
      });
  // Declared outside the lambdas, so the last run's cache and sets stay alive for part (b).
  reffed_ptr<GlyphCache> cache;
  reffed_ptr<GlyphSet> fill;
  reffed_ptr<GlyphSet> outline;
  bool loaded = true;
  const double cache_ms = MedianMilliseconds(
      kRuns,
      [&] {
        // The previous run's sets are dropped before a new cache replaces the old one, so each
        // timed load starts from an empty cache.
        fill.reset();
        outline.reset();
        cache = MakeReffed<GlyphCache>("GlyphCache", platform::RunLoop::main(), 1.0);
        fill = cache->GetGlyphSet(glyph_face, 0);
        outline = cache->GetGlyphSet(glyph_face, kOutlineWidth);
      },
      [&] {
        // Each load comes before `&&`, so it is never skipped. One failure in any run, for either
        // set, leaves `loaded` false.
        loaded = fill->LoadGlyphsSync(ascii) && loaded;
        loaded = outline->LoadGlyphsSync(ascii) && loaded;
      });
  // Counts the atlases of the last run's cache only.
  const size_t atlases = cache->pool()->AtlasCount();

  // (b) 1,000 texts with their glyphs loaded: the last cache above holds every glyph they use.
  const std::vector<std::string> texts = MakeTexts();
  const std::vector<Vector2f> straight = {Vector2f{0, 0}, Vector2f{400, 0}};
  // Spans the same x range, 0 to 400, as the straight line, but bends along the way.
  const std::vector<Vector2f> path = {Vector2f{0, 0}, Vector2f{60, 25}, Vector2f{130, 20},
                                      Vector2f{200, -30}, Vector2f{400, -10}};
  std::vector<LaidOutText> laid_out;
  size_t straight_glyphs = 0;
  size_t path_glyphs = 0;
  // Each run gets fresh, empty entries, sized for LayOutTexts's indexing.
  const auto reset = [&] {
    laid_out.clear();
    laid_out.resize(texts.size());
  };
  const double straight_ms = MedianMilliseconds(kRuns, reset, [&] {
    straight_glyphs = LayOutTexts(texts, *font, straight, fill.get(), outline.get(), &laid_out);
  });
  const double path_ms = MedianMilliseconds(kRuns, reset, [&] {
    path_glyphs = LayOutTexts(texts, *font, path, fill.get(), outline.get(), &laid_out);
  });
  // Counts the groups left by the path runs, since they ran last.
  size_t groups = 0;
  for (const LaidOutText& text : laid_out) groups += text.fill_groups.size();

  std::printf("label font 0 (%s) at %.0f px, outline %.1f, %d runs each, medians:\n",
              font_name.c_str(), kFontSize, kOutlineWidth, kRuns);
  std::printf("FreeType straight, no cache (baseline):   %7.2f ms  (%zu glyphs x 2)\n", plain_ms,
              ascii.size());
  std::printf("into an empty glyph cache:                %7.2f ms  (%zu glyphs x 2, %zu atlas(es),"
              " all loaded: %s) x%.2f, target < 15 ms\n",
              cache_ms, ascii.size(), atlases, loaded ? "yes" : "no", cache_ms / plain_ms);
  std::printf("%d texts on a straight line (baseline): %7.2f ms  (%zu glyphs)\n", kTextCount,
              straight_ms, straight_glyphs);
  std::printf("%d texts along a five-point path:       %7.2f ms  (%zu glyphs, %zu fill groups)"
              " x%.2f, target < 15 ms\n",
              kTextCount, path_ms, path_glyphs, groups, path_ms / straight_ms);
  // The sets and the cache are released while the GL context is still current; only then is the
  // context cleared.
  fill.reset();
  outline.reset();
  cache.reset();
  KRVIOSGLContext::setCurrentContext(nullptr);
  return 0;
}
