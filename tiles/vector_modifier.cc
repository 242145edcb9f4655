/*
 * Models one edit of a base tile. An addition carries a feature and attribute bit 1; a removal has
 * attributes 0 and no feature. Removals are unpacked from the render-op diffs of a tile message.
 */
#include "tiles/vector_modifier.h"

#include "base/string_printf.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/pb_array.h"

using krvcore::utils::krvutils::KRVx_StringPrintf;

KRVVectorModifier::KRVVectorModifier(uint32_t attributes, uint64_t serverRenderOpIndex,
                                     KRVFeaturePtr feature)
    : attributes_(attributes),
      serverRenderOpIndex_(serverRenderOpIndex),
      feature_(std::move(feature)) {}

// Every public addition gets the add attribute bit.
KRVVectorModifier::KRVVectorModifier(uint64_t serverRenderOpIndex, KRVFeaturePtr feature)
    : KRVVectorModifier(kAttributeAdd, serverRenderOpIndex, std::move(feature)) {}

std::shared_ptr<KRVVectorModifier> KRVVectorModifier::removal(uint64_t serverRenderOpIndex) {
  // make_shared cannot reach the private constructor, so new is wrapped in a shared_ptr directly.
  return std::shared_ptr<KRVVectorModifier>(new KRVVectorModifier(0, serverRenderOpIndex, nullptr));
}

std::optional<KRVVectorModifierList> KRVVectorModifier::unpackedWithEditProtos(
    const KRVx_PBArray& edits, const KRVWireContext&) {
  KRVVectorModifierList modifiers;
  for (const auto& object : edits.objects()) {
    const auto& edit = static_cast<const KRVx_TVBCRenderOpDiff&>(*object);
    // Only diffs of type 1 with at least one base op id contribute. For example, a type 1 diff
    // with ids 4 and 7 plus a type 2 diff with id 9 give removals 4 and 7.
    if (edit.type() != 1 || edit.baseTileOpIdArray_Count() == 0) continue;
    const auto& ids = *edit.baseTileOpIdArray();
    for (uint64_t i = 0; i < ids.count(); ++i) modifiers.push_back(removal(ids.uint64AtIndex(i)));
  }
  // An empty result is reported as no list at all, not as an empty one.
  if (modifiers.empty()) return std::nullopt;
  return modifiers;
}

std::string KRVVectorModifier::description() const {
  std::string text = KRVx_StringPrintf("KRVVectorModifier %p: attributes:%X", this, attributes_);
  text += KRVx_StringPrintf(" serverRenderOpIndex: %llu",
                            static_cast<unsigned long long>(serverRenderOpIndex_));
  // Removals print only their hex attributes (0) and their index.
  if (isAdd() && feature_) text += " feature: " + feature_->description();
  return text;
}
