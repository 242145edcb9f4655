/*
 * Builds the glyph atlases of a view and hands out glyph sets, one per face, size and outline
 * width, found by a linear search under a mutex and created on demand. The atlas pool's size,
 * atlas limit and cleanup threshold come from a table chosen by screen scale; every set shares
 * that pool and the cache's serial queue, on which their asynchronous loads run, so waiting on the
 * queue waits for all of them. Clearing forgets the sets as well as the atlases, so later lookups
 * make fresh sets.
 */
#include "labels/glyph_cache.h"

#include <mutex>
#include <utility>

#include "platform/gl/gles.h"
#include "platform/text/font_registry.h"

namespace krvcore {
namespace vector {
namespace text {

using base::MutexLock;

namespace {

// Rows of screen scale, atlas size, atlas limit and cleanup threshold in ascending scale, which
// the first-match search relies on.
constexpr GlyphCache::AtlasConfiguration kConfigurations[] = {
    {1.0, 512, 10, 5},
    {2.0, 512, 12, 6},
    {3.0, 1024, 6, 3},
};

}  // namespace

GlyphCache::AtlasConfiguration GlyphCache::ConfigurationForScreenScale(double screen_scale) {
  // Every view of a process asks with the same few scales: the last answer is kept.
  static std::mutex mutex;
  static double last_scale = -1;
  static AtlasConfiguration last = kConfigurations[0];
  std::lock_guard<std::mutex> lock(mutex);
  if (screen_scale == last_scale) return last;
  // Defaults to the last row for scales above every row: 3.5 gets the row for 3.0, while 1.5 stops
  // at the row for 2.0.
  last = std::end(kConfigurations)[-1];
  for (const AtlasConfiguration& row : kConfigurations) {
    if (row.screen_scale >= screen_scale) {
      last = row;
      break;
    }
  }
  last_scale = screen_scale;
  return last;
}

// After the first of these three calls the answer comes from the kept result.
GlyphCache::GlyphCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
                       double screen_scale)
    : GlyphCache(name, std::move(rendering_thread),
                 ConfigurationForScreenScale(screen_scale).atlas_size,
                 static_cast<size_t>(ConfigurationForScreenScale(screen_scale).max_atlases),
                 static_cast<size_t>(ConfigurationForScreenScale(screen_scale).cleanup_threshold),
                 std::make_unique<TextureAtlasLayoutShelfFactory>()) {}

GlyphCache::GlyphCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
                       int32_t atlas_size)
    : GlyphCache(name, std::move(rendering_thread), atlas_size, 10, 5,
                 std::make_unique<TextureAtlasLayoutShelfFactory>()) {}

GlyphCache::GlyphCache(const std::string& name, std::shared_ptr<platform::RunLoop> rendering_thread,
                       int32_t atlas_size, size_t max_atlases, size_t cleanup_threshold,
                       std::unique_ptr<TextureAtlasLayoutShelfFactory> factory)
    : TextureAtlasCache(base::MakeReffed<TextureAtlasPool>(
                            name, atlas_size, max_atlases, GL_ALPHA, GL_UNSIGNED_BYTE, true,
                            std::move(rendering_thread), factory.get()),
                        cleanup_threshold),
      layout_factory_(std::move(factory)),
      queue_(platform::DispatchQueue::createSerial("com.orvane.Maps.GlyphCache")) {}

base::reffed_ptr<GlyphSet> GlyphCache::GetGlyphSet(const std::shared_ptr<GlyphFace>& face,
                                                   float outline_width) {
  if (!face) return nullptr;
  MutexLock lock(&mutex_);
  for (const auto& set : glyph_sets_) {
    // Matches compares size, outline width and scale 1, then the face or its full name, so two
    // separately created faces of one font share a set.
    if (set->Matches(*face, outline_width, 1)) return set;
  }
  auto set = base::MakeReffed<GlyphSet>(pool(), queue_, face, outline_width, 1.0f);
  glyph_sets_.push_back(set);
  return set;
}

base::reffed_ptr<GlyphSet> GlyphCache::GetGlyphSet(const std::string& font_name, float size,
                                                   float outline_width) {
  const std::optional<platform::TextFont> font =
      platform::FontRegistry::fontWithName(font_name, size);
  if (!font) return nullptr;
  return GetGlyphSet(GlyphFace::Create(*font), outline_width);
}

void GlyphCache::WaitUntilGlyphsLoaded() const {
  // An empty barrier on the serial queue returns only after every earlier task has run;
  // completions those tasks post to other queues may still be pending.
  queue_->barrierSync([] {});
}

void GlyphCache::Clear() {
  MutexLock lock(&mutex_);
  // Sets still held elsewhere, such as by a load in flight, stay alive but are no longer handed
  // out.
  glyph_sets_.clear();
  TextureAtlasCache::Clear();
}

size_t GlyphCache::GlyphSetCount() {
  MutexLock lock(&mutex_);
  return glyph_sets_.size();
}

}  // namespace text
}  // namespace vector
}  // namespace krvcore
