#include "labels/generated_texture_atlas.h"

namespace krvcore {
namespace vector {

KRVGeneratedTextureAtlas::KRVGeneratedTextureAtlas(const std::string& name,
                                                   const KRVTextureAtlas* table,
                                                   const renderer::ResourceFinder* finder)
    : TextureAtlas(table->width, table->height) {
  needs_upload_ = false;  // complete at construction; nothing asks it to upload
  if (table->count < 1) return;
  // A sheet whose image is missing keeps its icons (the loader has reported it); they draw
  // nothing.
  if (finder != nullptr) {
    auto image = renderer::LoadPNGTexture(table->items[0].image,
                                          renderer::ios::kFormatConversionRGB565, *finder);
    if (image) CreateTextureState(name, std::move(image));
  }
  for (int32_t i = 0; i < table->count; ++i) {
    const KRVTextureAtlasItem& item = table->items[i];
    TextureAtlasRegion region;
    region.x = item.x;
    region.y = item.y;
    region.width = item.width;
    region.height = item.height;
    region.SetTextureCoordinates(table->width, table->height);
    // Of two items with one name the first stays.
    icons_.emplace(item.name, base::MakeReffed<TextureAtlasIcon>(item.width, item.height, 0, region,
                                                                 texture(), item.name));
  }
}

base::reffed_ptr<TextureAtlasIcon> KRVGeneratedTextureAtlas::IconForName(
    const std::string& name) const {
  auto it = icons_.find(name);
  return it == icons_.end() ? nullptr : it->second;
}

}  // namespace vector
}  // namespace krvcore
