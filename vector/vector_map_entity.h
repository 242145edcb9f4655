#pragma once

#include <string>

#include "base/reffed_ptr.h"
#include "renderer/base_entity.h"
#include "renderer/entity.h"
#include "vector/z_ordering.h"

namespace krvcore {
namespace vector {

// An entity of a map tile: it carries the z-order its creator gave it, which decides where the
// sorted tile bins draw it.
class KRVVectorMapEntity : public renderer::Entity {
 public:
  explicit KRVVectorMapEntity(const ZOrdering& z_ordering) : z_ordering_(z_ordering) {}

  // Back to front by z-order; equal z-orders by address, so two distinct entities never tie
  // and a sorted bin keeps them both. Both arguments must be map entities.
  static bool Compare(const base::reffed_ptr<renderer::BaseEntity>& a,
                      const base::reffed_ptr<renderer::BaseEntity>& b);

  const ZOrdering& z_ordering() const { return z_ordering_; }
  std::string StringValue() const override;

 protected:
  ~KRVVectorMapEntity() override = default;

 private:
  const ZOrdering z_ordering_;
};

}  // namespace vector
}  // namespace krvcore
