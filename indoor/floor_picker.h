#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "indoor/indoor_building.h"
#include "indoor/indoor_state.h"
#include "mapview/ui_settings_view.h"
#include "platform/graphics/geometry.h"
#include "platform/text/text_drawing.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class KRVFloorPickerViewController;

// One row: the level's short name, centred, and a selected background.
class KRVFloorPickerCell : public platform::View {
 public:
  static std::shared_ptr<KRVFloorPickerCell> create();
  const std::shared_ptr<platform::Label>& floorLabel() const { return floorLabel_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::Label> floorLabel_;
};

// The controller's view: a white card inset 2.5 points with corners of radius 2, clipping the
// rows that scroll inside it, with soft shadows at the edges the list scrolls under.
class KRVFloorPickerContainerView : public platform::View {
 public:
  explicit KRVFloorPickerContainerView(std::weak_ptr<KRVFloorPickerViewController> controller);
  void layoutSubviews() override;

 private:
  std::weak_ptr<KRVFloorPickerViewController> controller_;
};

// The list of a focused building's levels at the map's side: one row per level (an underground
// building's first row stands for no level and shows "—"), the active level selected. A tap on
// a row makes its level active through the indoor state; changes made elsewhere move the
// selection. Main thread only.
class KRVFloorPickerViewController
    : public KRVUISettingsFloorPicker,
      public std::enable_shared_from_this<KRVFloorPickerViewController> {
  struct PassKey {};

 public:
  static constexpr double kInset = 2.5;
  static constexpr double kCornerRadius = 2.0;
  static constexpr double kRowPadding = 11.0;
  static constexpr double kShadowThreshold = 10.0;
  static constexpr int kFewestRowsWithShadows = 4;
  static constexpr size_t kNoLevel = static_cast<size_t>(-1);

  struct Style {
    platform::TextFont font;
    platform::Color textColor;
    platform::Color selectedTextColor;
    platform::Color selectionColor;
    double transitionDuration = 0.15;
  };

  static std::shared_ptr<KRVFloorPickerViewController> create(
      std::shared_ptr<KRVIndoorBuilding> building, const std::shared_ptr<KRVIndoorLevel>& activeLevel,
      std::shared_ptr<KRVIndoorState> state, std::function<void()> logCallback, Style style);
  KRVFloorPickerViewController(PassKey, std::shared_ptr<KRVIndoorBuilding> building,
                               std::shared_ptr<KRVIndoorState> state,
                               std::function<void()> logCallback, Style style);
  ~KRVFloorPickerViewController() override;

  std::shared_ptr<platform::View> view() const override { return container_; }
  // Whole rows that fit the height, at most maxRows and no more than there are, plus the
  // insets above and below.
  double heightThatFits(double height, int maxRows) const override;

  double rowHeight() const { return rowHeight_; }
  size_t numRows() const;
  size_t levelIndexFromCellIndex(size_t row) const;
  // -1: no row.
  long rowIndexToActivate(size_t levelIndex) const;
  const std::shared_ptr<KRVIndoorBuilding>& building() const { return building_; }
  size_t activeLevelIndex() const { return activeLevelIndex_; }
  // -1 without a selected row.
  long selectedRow() const { return selectedRow_; }
  const std::vector<std::shared_ptr<KRVFloorPickerCell>>& cells() const { return cells_; }

  // As a tap on the row does.
  void didSelectRow(size_t row);
  // The list scrolled by offset points (clamped to the content).
  void setContentOffset(double offset);
  double contentOffset() const { return contentOffset_; }
  double contentHeight() const { return static_cast<double>(numRows()) * rowHeight_; }
  bool topShadowShown() const { return topShadowShown_; }
  bool bottomShadowShown() const { return bottomShadowShown_; }
  bool shadowsHidden() const { return shadowsHidden_; }
  const std::shared_ptr<platform::View>& topShadow() const { return topShadow_; }
  const std::shared_ptr<platform::View>& bottomShadow() const { return bottomShadow_; }

  // The state's report of a level change.
  void indoorStateDidChangeActiveLevel(const krvcore::model::IndoorID& levelID);
  // The container's layout.
  void layoutContainer();

 private:
  void buildView();
  void updateSelection();
  void scrollSelectedRowToMiddle();
  void placeRows();
  void recalculateShadowGradients();
  double listHeight() const;

  const std::shared_ptr<KRVIndoorBuilding> building_;
  const std::shared_ptr<KRVIndoorState> state_;
  const std::function<void()> logCallback_;
  const Style style_;
  const double rowHeight_;
  size_t activeLevelIndex_ = kNoLevel;
  long rowIndexToActivate_ = -1;
  long selectedRow_ = -1;
  double contentOffset_ = 0;
  bool topShadowShown_ = false;
  bool bottomShadowShown_ = false;
  bool shadowsHidden_ = false;
  std::shared_ptr<KRVFloorPickerContainerView> container_;
  std::shared_ptr<platform::View> list_;
  std::shared_ptr<platform::View> topShadow_;
  std::shared_ptr<platform::View> bottomShadow_;
  std::vector<std::shared_ptr<KRVFloorPickerCell>> cells_;
};
