#pragma once

// Test support (included by tests only): a drawable tile whose copyrights, kind and entity
// calls the test controls through the model tile's bytes, and the provider kind that makes it.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/matrix4f.h"
#include "tiles/image_tile.h"
#include "vector/gl_image_tile.h"
#include "vector/gl_tile_provider.h"

// A drawable tile described by the model tile's bytes: "copyright A,B|imagery X|year 2020|
// kind vector|labels yes"; absent parts carry nothing, no year is -1, and the vector kind makes it
// answer as a vector tile. It builds without GL and remembers what the renderer side did to it.
class DescribedGLTile : public KRVGLImageTile {
 public:
  explicit DescribedGLTile(const std::shared_ptr<KRVImageTile>& model)
      : KRVGLImageTile(model, "scripted-tile-pass") {
    std::stringstream parts(model->data().toString());
    std::string part;
    while (std::getline(parts, part, '|')) {
      const auto space = part.find(' ');
      if (space == std::string::npos) continue;
      const std::string key = part.substr(0, space), value = part.substr(space + 1);
      if (key == "year") {
        year_ = std::stoi(value);
        continue;
      }
      if (key == "labels") {
        labels_ = value == "yes";
        continue;
      }
      if (key == "kind") {
        vector_ = value == "vector";
        continue;
      }
      std::vector<std::string> list;
      std::stringstream items(value);
      for (std::string item; std::getline(items, item, ',');) list.push_back(item);
      (key == "copyright" ? copyrights_ : imagery_) = list;
    }
  }
  void buildEntitiesWithTileResources(const std::shared_ptr<KRVGLTileResources>&) override {}
  const KRVTile::Copyrights& copyrights() const override { return copyrights_; }
  KRVTile::Copyrights imageryCopyrights() const override { return imagery_; }
  int32_t copyrightYear() const override { return year_; }
  bool isUWFVectorTile() const override { return vector_; }
  bool contributesLabels() const override { return labels_; }
  void addToRenderer(krvcore::renderer::EntityRenderer*, krvcore::renderer::Behavior*,
                     bool animate) override {
    log.push_back(animate ? "add fading" : "add");
    setHasBeenDisplayed(true);
  }
  void removeFromRenderer(krvcore::renderer::EntityRenderer*, krvcore::renderer::Behavior*,
                          bool) override {
    log.push_back("remove");
  }
  void applyTransform(const krvcore::math::Matrix4f& transform,
                      const krvcore::base::reffed_ptr<krvcore::vector::Camera>&) override {
    lastTransform = transform;
    ++transforms;
  }

  std::vector<std::string> log;
  krvcore::math::Matrix4f lastTransform;
  int transforms = 0;

 private:
  KRVTile::Copyrights copyrights_;
  KRVTile::Copyrights imagery_;
  int32_t year_ = -1;
  bool vector_ = false;
  bool labels_ = false;
};

class DescribedTileProvider : public KRVGLTileProvider {
 public:
  using KRVGLTileProvider::KRVGLTileProvider;

 protected:
  GLTilePtr glTileFromModelTile(const std::shared_ptr<KRVTile>& modelTile, const KRVTileList&,
                                const Coords&, const std::shared_ptr<KRVTileService>&,
                                bool) override {
    return std::make_shared<DescribedGLTile>(std::static_pointer_cast<KRVImageTile>(modelTile));
  }
};
