/*
 * Gives each panorama tile entity its pyramid index and a strict ordering by zoom, column and row.
 * Ties are broken by address, so two entities for the same index are never equivalent.
 * RenderComparator extends this to arbitrary renderer entities for the sorted panorama bin:
 * identical pointers are unordered, null sorts last, tiles compare by index, and any other pair
 * compares by address.
 */
#include "panoramas/engine/tile_entity.h"

#include <functional>
#include <tuple>

#include "base/string_printf.h"

namespace krvcore::kerbline {

std::string TileEntity::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<TileEntity %d/%d/%d>", zoom_, x_, y_);
}

bool TileEntity::operator<(const TileEntity& other) const {
  const auto mine = std::tie(zoom_, x_, y_);
  const auto theirs = std::tie(other.zoom_, other.x_, other.y_);
  // Lexicographic, e.g. (1, 0, 0) < (1, 0, 1) < (2, 0, 0).
  if (mine != theirs) return mine < theirs;
  return std::less<const TileEntity*>()(this, &other);
}

bool TileEntity::RenderComparator(const base::reffed_ptr<krvcore::renderer::BaseEntity>& a,
                                  const base::reffed_ptr<krvcore::renderer::BaseEntity>& b) {
  // The same pointer, including two nulls, is never less than itself.
  if (a.get() == b.get()) return false;
  // Exactly one is null here; it is "less" only when b is the null one, so null sorts last.
  if (a == nullptr || b == nullptr) return b == nullptr;
  const auto* tileA = dynamic_cast<const TileEntity*>(a.get());
  const auto* tileB = dynamic_cast<const TileEntity*>(b.get());
  if (tileA != nullptr && tileB != nullptr) return *tileA < *tileB;
  // When either entity is not a tile, address order keeps the comparison strict.
  return std::less<const krvcore::renderer::BaseEntity*>()(a.get(), b.get());
}

}  // namespace krvcore::kerbline
