#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"

namespace krvcore::utils {

// A binary space partition over a world rectangle that stores (region, payload) elements and
// answers which payloads have a region meeting a query region. The labeller builds one per
// labelling pass as its collision index.
//
// The base library sits below the geometry model, so the region classes come in as template
// parameters; the model binds them (model/bsp_tree_2d.h). Region must offer
// IntersectsRegion2D(const Region&), ContainsRegion2D(const Region&), IsOutOfWorldBounds() and
// Clone() -> std::unique_ptr<Region>; Bounds (a wrapped world rectangle) must be constructible
// from its unwrapped rectangle type, offer unwrapped() with low()/high() corners,
// IntersectsRegion2D(const Region&) and ContainsRegion2D(const Region&).
//
// Every element added is answered by every query that meets it. A query descends only into
// nodes whose bounds it meets, and an element sits in every leaf whose bounds it meets, so the
// two meet in some leaf wherever they meet inside the root's bounds; an element that reaches out
// of the root's bounds is kept in the outside bucket as well, for queries that meet it there.
template <class Payload, class Region, class Bounds>
class BSPTree {
 public:
  using Rectangle = std::remove_cvref_t<decltype(std::declval<const Bounds&>().unwrapped())>;

  class Node : public base::ReferenceCounted {
   public:
    Node(const Bounds& bounds, int32_t minWidth, int32_t minHeight, uint32_t maxElements,
         bool unbounded)
        : min_width_(minWidth),
          min_height_(minHeight),
          max_elements_(maxElements),
          unbounded_(unbounded),
          bounds_(bounds) {}

    const Bounds& bounds() const { return bounds_; }
    bool IsLeaf() const { return !first_child_; }
    size_t ElementCount() const { return elements_.size(); }
    const Node* first_child() const { return first_child_.get(); }
    const Node* second_child() const { return second_child_.get(); }

    bool CanSplit() const {
      const Rectangle& r = bounds_.unwrapped();
      // Widened so that neither the extent nor twice the minimum can wrap.
      const int64_t width = int64_t{r.high().x} - r.low().x;
      const int64_t height = int64_t{r.high().y} - r.low().y;
      return width >= 2 * int64_t{min_width_} && height >= 2 * int64_t{min_height_};
    }

    bool Split() {
      if (!IsLeaf() || !CanSplit()) return false;
      const Rectangle& r = bounds_.unwrapped();
      const int32_t lx = r.low().x, ly = r.low().y, hx = r.high().x, hy = r.high().y;
      const double hw = (static_cast<double>(hx) - lx) * 0.5;
      const double hh = (static_cast<double>(hy) - ly) * 0.5;
      Rectangle first, second;
      if (hw / min_width_ > hh / min_height_) {
        const int32_t m = static_cast<int32_t>(lx + static_cast<int64_t>(hw));
        first = Rectangle(lx, ly, m, hy);
        second = Rectangle(m, ly, hx, hy);
      } else {
        const int32_t m = static_cast<int32_t>(ly + static_cast<int64_t>(hh));
        first = Rectangle(lx, ly, hx, m);
        second = Rectangle(lx, m, hx, hy);
      }
      first_child_ =
          base::MakeReffed<Node>(Bounds(first), min_width_, min_height_, max_elements_, false);
      second_child_ =
          base::MakeReffed<Node>(Bounds(second), min_width_, min_height_, max_elements_, false);
      for (Element& e : elements_) {
        for (Node* child : {first_child_.get(), second_child_.get()}) {
          if (child->bounds_.IntersectsRegion2D(*e.region)) {
            child->elements_.push_back({e.region->Clone(), e.payload});
          }
        }
      }
      elements_.clear();
      return true;
    }

    void AddAndSplitIfNecessary(const Region& region, const Payload& payload) {
      if (static_cast<uint64_t>(elements_.size()) + 1 > max_elements_ && Split()) {
        for (Node* child : {first_child_.get(), second_child_.get()}) {
          if (child->bounds_.IntersectsRegion2D(region)) {
            child->AddAndSplitIfNecessary(region, payload);
          }
        }
        return;
      }
      elements_.push_back({region.Clone(), payload});
    }

    void CollectLeaves(const Region& region, std::vector<Node*>* leaves) {
      if (!unbounded_ && !bounds_.IntersectsRegion2D(region)) return;
      if (IsLeaf()) {
        leaves->push_back(this);
        return;
      }
      first_child_->CollectLeaves(region, leaves);
      second_child_->CollectLeaves(region, leaves);
    }

    void PayloadForIntersectedElementsInSubtree(const Region& query, std::set<Payload>* out) const {
      if (!unbounded_ && !bounds_.IntersectsRegion2D(query)) return;
      if (IsLeaf()) {
        PayloadForIntersectedElements(query, out);
        return;
      }
      first_child_->PayloadForIntersectedElementsInSubtree(query, out);
      second_child_->PayloadForIntersectedElementsInSubtree(query, out);
    }

    void PayloadForIntersectedElements(const Region& query, std::set<Payload>* out) const {
      for (const Element& e : elements_) {
        if (query.IntersectsRegion2D(*e.region)) out->insert(e.payload);
      }
    }

    void RemoveElement(const Region& region, const Payload& payload) {
      std::erase_if(elements_, [&](const Element& e) {
        return e.payload == payload && region.ContainsRegion2D(*e.region);
      });
    }

    void AddUnsplit(const Region& region, const Payload& payload) {
      elements_.push_back({region.Clone(), payload});
    }

   private:
    struct Element {
      std::unique_ptr<Region> region;  // the node's own copy
      Payload payload;
    };

    const int32_t min_width_;
    const int32_t min_height_;
    const uint32_t max_elements_;
    const bool unbounded_;
    const Bounds bounds_;
    base::reffed_ptr<Node> first_child_;
    base::reffed_ptr<Node> second_child_;
    std::vector<Element> elements_;
  };

  // Minimum sizes below 1 are raised to 1: with a minimum of 0 a node one unit across would
  // split into a child as large as itself for ever (the labeller's height / 10 is 0 for small
  // labelling areas). With minimums of at least 1 every split halves an extent of at least 2,
  // so the depth is bounded by the bits of the world.
  BSPTree(const Bounds& bounds, int32_t minWidth, int32_t minHeight, uint32_t maxElements)
      : bounds_(bounds),
        root_(base::MakeReffed<Node>(bounds, std::max(minWidth, int32_t{1}),
                                     std::max(minHeight, int32_t{1}), maxElements, false)),
        outside_(
            base::MakeReffed<Node>(Bounds(), 0, 0, std::numeric_limits<uint32_t>::max(), true)) {}

  BSPTree(const BSPTree&) = delete;
  BSPTree& operator=(const BSPTree&) = delete;

  void Add(const Region& region, const Payload& payload) {
    if (root_->bounds().IntersectsRegion2D(region) && !region.IsOutOfWorldBounds()) {
      std::vector<Node*> leaves;
      root_->CollectLeaves(region, &leaves);
      for (Node* leaf : leaves) leaf->AddAndSplitIfNecessary(region, payload);
      if (root_->bounds().ContainsRegion2D(region)) return;
    }
    outside_->AddUnsplit(region, payload);
  }

  void Remove(const Region& region, const Payload& payload) {
    std::vector<Node*> leaves;
    root_->CollectLeaves(region, &leaves);
    for (Node* leaf : leaves) leaf->RemoveElement(region, payload);
    outside_->RemoveElement(region, payload);
  }

  std::set<Payload> PayloadForIntersectedElements(const Region& query) const {
    std::set<Payload> out;
    root_->PayloadForIntersectedElementsInSubtree(query, &out);
    if (outside_->ElementCount() > 0) outside_->PayloadForIntersectedElements(query, &out);
    return out;
  }

  const Bounds& bounds() const { return bounds_; }
  const Node& root() const { return *root_; }
  const Node& outside() const { return *outside_; }

 private:
  const Bounds bounds_;
  base::reffed_ptr<Node> root_;
  base::reffed_ptr<Node> outside_;
};

}  // namespace krvcore::utils
