#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/internal_report.h"
#include "base/string_printf.h"
#include "renderer/entity.h"
#include "renderer/sorted_render_bin.h"

namespace krvcore {
namespace renderer {

// A sorted bin whose order is a sort key recorded for each entity before it is added. Keys are
// snapshots: an entity keeps its key while it is in the bin, and a new key can be recorded only
// after it has left (which forgets the old one).
template <class Proxy, class ProxyLess = std::less<Proxy>>
class ProxySortedRenderBin : public SortedRenderBin {
 public:
  explicit ProxySortedRenderBin(PassID pass) : SortedRenderBin(pass, OrderingWrapper{this}) {}
  explicit ProxySortedRenderBin(std::vector<PassID> passes)
      : SortedRenderBin(std::move(passes), OrderingWrapper{this}) {}

  // Records the entity's key unless it already has one.
  void AnnotateEntityWithProxy(const base::reffed_ptr<BaseEntity>& entity, const Proxy& proxy) {
    if (entity) proxies_.try_emplace(entity.get(), proxy);
  }
  bool HasProxy(const BaseEntity* entity) const { return proxies_.count(entity) != 0; }

  void AddEntity(const base::reffed_ptr<BaseEntity>& entity) override {
    if (!entity || !HasProxy(entity.get())) {
      KRV_REPORT_ERROR_INTERNAL("Attempted to add entity without associated proxy.");
      return;
    }
    SortedRenderBin::AddEntity(entity);
  }

  void RemoveEntity(const base::reffed_ptr<BaseEntity>& entity) override {
    // Without a key the entity cannot be in the bin, and the ordering could not place it.
    if (!entity || !HasProxy(entity.get())) return;
    SortedRenderBin::RemoveEntity(entity);
    proxies_.erase(entity.get());
  }

  std::string StringValue() const override {
    // A template's pretty-function text carries its arguments, so the name is given here.
    return utils::krvutils::KRVx_StringPrintf("<ProxySortedRenderBin: pass_id=%s>",
                                              pass_id_array_string().c_str());
  }

  ProxyLess CreateOrdering() const { return ProxyLess(); }
  Ordering CreateSuperOrdering() { return OrderingWrapper{this}; }

 private:
  // Orders two entities by their recorded keys.
  struct OrderingWrapper {
    ProxySortedRenderBin* bin;
    bool operator()(const base::reffed_ptr<BaseEntity>& a,
                    const base::reffed_ptr<BaseEntity>& b) const {
      return bin->CreateOrdering()(bin->proxies_.at(a.get()), bin->proxies_.at(b.get()));
    }
  };

  // Looked up twice in every comparison of the bin's set.
  std::unordered_map<const BaseEntity*, Proxy> proxies_;
};

// The map's markup and routes bins.
using MapProxy = std::tuple<uint32_t, uint64_t, uint32_t, base::reffed_ptr<Entity>>;
using MapProxySortedRenderBin = ProxySortedRenderBin<MapProxy>;
// The panorama view's marker bin.
using PanoramaProxy = std::tuple<double, float, base::reffed_ptr<Entity>>;
using PanoramaProxySortedRenderBin = ProxySortedRenderBin<PanoramaProxy>;

}  // namespace renderer
}  // namespace krvcore
