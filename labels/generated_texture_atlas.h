#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/reffed_ptr.h"
#include "labels/texture_atlas.h"
#include "labels/texture_atlas_icon.h"
#include "renderer/resource_finder.h"

// One sprite of a prebuilt sheet: its lookup name, the sheet's PNG resource (without
// extension) and its place in pixels, counted from the bottom-left like atlas regions.
struct KRVTextureAtlasItem {
  const char* name;
  const char* image;
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The static description of one prebuilt sprite sheet.
struct KRVTextureAtlas {
  int32_t width;
  int32_t height;
  int32_t count;
  const KRVTextureAtlasItem* items;
};

namespace krvcore {
namespace vector {

// A read-only sheet of named sprites, complete on GL at construction (a context of the system
// share group must be current).
class KRVGeneratedTextureAtlas : public TextureAtlas {
 public:
  KRVGeneratedTextureAtlas(const std::string& name, const KRVTextureAtlas* table,
                           const renderer::ResourceFinder* finder);

  // Null when the name is not in the sheet.
  base::reffed_ptr<TextureAtlasIcon> IconForName(const std::string& name) const;

 protected:
  ~KRVGeneratedTextureAtlas() override = default;

 private:
  std::map<std::string, base::reffed_ptr<TextureAtlasIcon>> icons_;
};

}  // namespace vector
}  // namespace krvcore
