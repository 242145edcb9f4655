/*
 * Gives tests a tappable item whose hit test, matching and tap handling are set by constructor
 * arguments, plus a helper that builds tap orderings. Every item writes its taps and force touches
 * into a log it may share with other items, so one vector shows the order of events across all of
 * them.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mapview/entity_tappable_ui_item.h"
#include "model/point_2d.h"

// A tappable item for tests: hit when the hit box on the ground holds its point (or always, or
// never), matching items of the same key, logging what it hears into a shared log.
class TestTapItem : public KRVEntityTappableUIItem {
 public:
  enum class Hit { kGround, kAlways, kNever };

  // The key falls back to this->name because the name parameter has already been moved from; name
  // is declared before key, so it is set first.
  TestTapItem(std::string name, KRVEntityTapOrdering ordering, Hit hit,
              std::shared_ptr<std::vector<std::string>> log, krvcore::model::Point2D point = {},
              std::string key = "")
      : name(std::move(name)),
        key(key.empty() ? this->name : std::move(key)),
        ordering(ordering),
        hit(hit),
        point(point),
        log(std::move(log)) {}

  KRVEntityTapOrdering tapOrdering() const override { return ordering; }
  bool shouldMoveToEndOnTap() const override { return false; }
  bool isHitByTap(const krvcore::model::WrappedFrustum2D& area, const platform::Point&,
                  const krvcore::vector::Camera&) const override {
    // kAlways and kNever ignore the hit area and the camera entirely.
    if (hit == Hit::kGround) return area.ContainsPoint(point);
    return hit == Hit::kAlways;
  }
  void wasTapped() override { log->push_back("tapped " + name); }
  bool matchesTappableUIItem(const KRVEntityTappableUIItem& other) const override {
    // An item of another class fails the cast and never matches; two test items match when their
    // keys are equal, even if their names differ.
    const auto* item = dynamic_cast<const TestTapItem*>(&other);
    return item != nullptr && item->key == key;
  }
  // A force touch is always logged and reported as handled.
  bool handleForceTouch() override {
    log->push_back("firm " + name);
    return true;
  }

  std::string name;
  std::string key;
  KRVEntityTapOrdering ordering;
  Hit hit;
  krvcore::model::Point2D point;
  std::shared_ptr<std::vector<std::string>> log;
};

inline KRVEntityTapOrdering TapOrdering(uint16_t tapClass, uint16_t relativePriority = 0,
                                        KRVEntityTapOrdering::ZOrder zOrder = {},
                                        int16_t rank = 0) {
  // tapClass and relativePriority form the tap priority; the z order and rank follow it.
  return {{tapClass, relativePriority}, zOrder, rank};
}
