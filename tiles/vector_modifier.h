#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tiles/feature.h"

class KRVWireContext;
class KRVx_PBArray;

// One edit of a base tile: a feature added after a base render op, or a base render op removed.
class KRVVectorModifier {
 public:
  enum Attribute : uint32_t { kAttributeAdd = 1 };

  // An addition.
  KRVVectorModifier(uint64_t serverRenderOpIndex, KRVFeaturePtr feature);
  // A removal.
  static std::shared_ptr<KRVVectorModifier> removal(uint64_t serverRenderOpIndex);

  // One removal per base op id of every edit of type 1, in order; nothing when none results.
  static std::optional<std::vector<std::shared_ptr<const KRVVectorModifier>>>
  unpackedWithEditProtos(const KRVx_PBArray& edits, const KRVWireContext& context);

  uint32_t attributes() const { return attributes_; }
  uint64_t serverRenderOpIndex() const { return serverRenderOpIndex_; }
  const KRVFeaturePtr& feature() const { return feature_; }
  bool isAdd() const { return (attributes_ & kAttributeAdd) != 0; }
  std::string description() const;

 private:
  KRVVectorModifier(uint32_t attributes, uint64_t serverRenderOpIndex, KRVFeaturePtr feature);

  uint32_t attributes_;
  uint64_t serverRenderOpIndex_;
  KRVFeaturePtr feature_;
};

using KRVVectorModifierPtr = std::shared_ptr<const KRVVectorModifier>;
using KRVVectorModifierList = std::vector<KRVVectorModifierPtr>;
