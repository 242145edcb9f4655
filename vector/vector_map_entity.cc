#include "vector/vector_map_entity.h"

#include <functional>

#include "base/class_name.h"
#include "base/string_printf.h"

namespace krvcore {
namespace vector {

bool KRVVectorMapEntity::Compare(const base::reffed_ptr<renderer::BaseEntity>& a,
                                 const base::reffed_ptr<renderer::BaseEntity>& b) {
  // Engine classes carry no run-time type information; the bins that use this ordering hold
  // map entities only.
  const auto* first = static_cast<const KRVVectorMapEntity*>(a.get());
  const auto* second = static_cast<const KRVVectorMapEntity*>(b.get());
  if (first->z_ordering_ < second->z_ordering_) return true;
  if (second->z_ordering_ < first->z_ordering_) return false;
  return std::less<const KRVVectorMapEntity*>()(first, second);
}

std::string KRVVectorMapEntity::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s: order=%s>", KRV_SHORT_CLASS_NAME().c_str(),
                                            z_ordering_.StringValue().c_str());
}

}  // namespace vector
}  // namespace krvcore
