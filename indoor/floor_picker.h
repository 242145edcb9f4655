#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "indoor/floor_picker_cell.h"
#include "indoor/floor_picker_container_view.h"
#include "indoor/indoor_building.h"
#include "indoor/indoor_id_set.h"
#include "indoor/indoor_state.h"
#include "mapview/ui_settings_view.h"
#include "platform/animation/gradient_layer.h"
#include "platform/graphics/geometry.h"
#include "platform/text/text_drawing.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"

// The list of a focused building's levels at the map's side: one row per level (an underground
// building's first row stands for no level and shows "—"), the active level selected. A tap on
// a row makes its level active through the indoor state; changes made elsewhere move the
// selection. Main thread only.
class KRVFloorPickerViewController
    : public platform::ViewController,
      public KRVUISettingsFloorPicker,
      public KRVFloorPickerList,
      public platform::TableViewDataSource,
      public platform::TableViewDelegate,
      public std::enable_shared_from_this<KRVFloorPickerViewController> {
  struct PassKey {};

 public:
  static constexpr double kInset = KRVFloorPickerContainerView::kInset;
  static constexpr double kRowPadding = 11.0;
  static constexpr double kShadowThreshold = 10.0;
  static constexpr double kShadowTransitionDuration = 0.5;
  static constexpr size_t kNoLevel = static_cast<size_t>(-1);
  static constexpr char kCellIdentifier[] = "KRVFloorPickerCell";

  // The edge shadows' stops and colours, and the clear colours of a shadow not shown.
  static const std::vector<double>& topShadowLocations();
  static const std::vector<double>& bottomShadowLocations();
  static const std::vector<platform::Color>& topShadowGradient();
  static const std::vector<platform::Color>& bottomShadowGradient();
  static const std::vector<platform::Color>& clearGradient();

  struct Style {
    platform::TextFont font;
    platform::Color textColor;
    platform::Color selectedTextColor;
    platform::Color selectionColor;
    double transitionDuration = 0.15;
    // The card behind the list; none draws no background.
    std::shared_ptr<const platform::Image> backgroundImage;
    // Shown under the names of the levels in the placemark or measle sets; none shows no icon.
    std::shared_ptr<const platform::Image> placemarkIconImage;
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
  void setViewFrame(const platform::Rect& frame) { container_->setFrame(frame); }

  // The levels whose rows show the placemark icon, and those that show it as a measle.
  void setPlacemarkIconLevelIDs(KRVIndoorIDOrderedSet levelIDs);
  void setMeasleLevelIDs(const KRVIndoorIDOrderedSet& levelIDs);

  void viewWillAppear(bool animated) override;
  void viewWillTransitionToSize(const platform::Size& size,
                                platform::ViewControllerTransitionCoordinator& coordinator) override;

  double rowHeight() const { return rowHeight_; }
  size_t numRows() const override;
  size_t levelIndexFromCellIndex(size_t row) const;
  // -1: no row.
  long rowIndexToActivate(size_t levelIndex) const;
  const std::shared_ptr<KRVIndoorBuilding>& building() const { return building_; }
  const krvcore::model::IndoorID* buildingID() const { return building_->indoorID(); }
  size_t activeLevelIndex() const { return activeLevelIndex_; }
  // -1 without a selected row.
  long selectedRow() const;
  // The cell showing the row; null while the row is out of view.
  std::shared_ptr<KRVFloorPickerCell> cell(size_t row) const;
  const std::shared_ptr<KRVFloorPickerContainerView>& container() const { return container_; }
  const std::shared_ptr<platform::TableView>& tableView() const { return table_; }
  bool isScrollEnabled() const { return table_->isScrollEnabled(); }

  // As a tap on the row does.
  void didSelectRow(size_t row);
  // The list scrolled by offset points (clamped to the content).
  void setContentOffset(double offset);
  double contentOffset() const { return table_->contentOffset().y; }
  double contentHeight() const { return static_cast<double>(numRows()) * rowHeight_; }
  bool topShadowShown() const { return top_ == Shadow::kShown; }
  bool bottomShadowShown() const { return bottom_ == Shadow::kShown; }
  bool shadowsHidden() const { return container_->topShadowLayer()->isHidden(); }

  // The state's report of a level change.
  void indoorStateDidChangeActiveLevel(const krvcore::model::IndoorID& levelID);
  void containerDidLayout(long rowsThatFit) override;

  // The table's data source and delegate.
  size_t numberOfRows(platform::TableView& table) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                      size_t row) override;
  std::optional<double> heightForRow(platform::TableView& table, size_t row) override;
  void didSelectRow(platform::TableView& table, size_t row) override;
  void scrollViewDidScroll(platform::ScrollView& view) override;

 private:
  enum class Shadow { kUnset, kClear, kShown };

  void buildView();
  void configureCell(KRVFloorPickerCell& cell, size_t row) const;
  void updateSelection();
  void updateIcons();
  void scrollSelectedRowToMiddle();
  void recalculateShadowGradients();

  const std::shared_ptr<KRVIndoorBuilding> building_;
  const std::shared_ptr<KRVIndoorState> state_;
  const std::function<void()> logCallback_;
  const Style style_;
  const double rowHeight_;
  size_t activeLevelIndex_ = kNoLevel;
  long rowIndexToActivate_ = -1;
  Shadow top_ = Shadow::kUnset;
  Shadow bottom_ = Shadow::kUnset;
  KRVIndoorIDOrderedSet placemarkIconLevelIDs_;
  KRVIndoorIDOrderedSet measleLevelIDs_;
  std::shared_ptr<KRVFloorPickerContainerView> container_;
  std::shared_ptr<platform::View> maskView_;
  std::shared_ptr<platform::TableView> table_;
  std::shared_ptr<platform::GradientLayer> topShadowLayer_;
  std::shared_ptr<platform::GradientLayer> bottomShadowLayer_;
};
