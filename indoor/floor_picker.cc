/*
 * Implements the floor picker controller. create maps the active level to an index, registers a
 * weakly held listener on the indoor state, builds a table inside a mask view carrying two
 * gradient shadow layers, and wraps it all in a container view. Rows map to levels one to one,
 * shifted by one in an underground building, whose row 0 stands for no level. A tap goes from
 * didSelectRow to the state, and state reports come back through indoorStateDidChangeActiveLevel.
 * rowIndexToActivate_ holds a pending selection that updateSelection applies once. Scrolling,
 * layout and rotation recompute the edge shadows.
 */
#include "indoor/floor_picker.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/transaction.h"

using krvcore::model::IndoorID;

namespace {

// The no-level row of an underground building.
constexpr char kNoLevelText[] = "\u2014";

}  // namespace

// ---- class-wide constants

const std::vector<double>& KRVFloorPickerViewController::topShadowLocations() {
  // Each gradient has three stops, matching the three colours of every colour list below.
  static const std::vector<double> stops{0.0, 0.7, 1.0};
  return stops;
}

const std::vector<double>& KRVFloorPickerViewController::bottomShadowLocations() {
  static const std::vector<double> stops{0.0, 0.3, 1.0};
  return stops;
}

const std::vector<platform::Color>& KRVFloorPickerViewController::topShadowGradient() {
  static const std::vector<platform::Color> colors{
      platform::Color::white(1, 1), platform::Color::white(1, 0.7), platform::Color::white(1, 0)};
  return colors;
}

const std::vector<platform::Color>& KRVFloorPickerViewController::bottomShadowGradient() {
  // The top gradient's colours in reverse order.
  static const std::vector<platform::Color> colors{
      platform::Color::white(1, 0), platform::Color::white(1, 0.7), platform::Color::white(1, 1)};
  return colors;
}

const std::vector<platform::Color>& KRVFloorPickerViewController::clearGradient() {
  // Three colours, so it pairs with the same three stops when it replaces a shown gradient.
  static const std::vector<platform::Color> colors(3, platform::Color::white(1, 0));
  return colors;
}

// ---- creation

std::shared_ptr<KRVFloorPickerViewController> KRVFloorPickerViewController::create(
    std::shared_ptr<KRVIndoorBuilding> building, const std::shared_ptr<KRVIndoorLevel>& activeLevel,
    std::shared_ptr<KRVIndoorState> state, std::function<void()> logCallback, Style style) {
  // Without a building or a state, no controller is made.
  if (!building || !state) return nullptr;
  auto controller = std::make_shared<KRVFloorPickerViewController>(
      PassKey{}, std::move(building), std::move(state), std::move(logCallback), std::move(style));
  if (activeLevel) {
    controller->activeLevelIndex_ =
        controller->building_->levelIndexForIndoorID(activeLevel->indoorID());
    // A level the building doesn't hold is treated as no level; in an above-ground building that
    // leaves no row to select.
    if (controller->activeLevelIndex_ == kKRVIndoorNotFound) controller->activeLevelIndex_ = kNoLevel;
  }
  // The state keeps its listeners weakly: the picker stays registered until it goes.
  std::weak_ptr<KRVFloorPickerViewController> weak = controller;
  // The controller is the registration key; the destructor removes it by this.
  controller->state_->addActiveLevelChangeListener(
      controller, [weak](KRVIndoorState&, IndoorID levelID, IndoorID) {
        if (auto self = weak.lock()) self->indoorStateDidChangeActiveLevel(levelID);
      });
  // This runs here rather than in the constructor because buildView needs shared_from_this, which
  // works only once make_shared has returned. The pending row is set before buildView, and
  // updateSelection then applies it to the new table.
  controller->rowIndexToActivate_ = controller->rowIndexToActivate(controller->activeLevelIndex_);
  controller->buildView();
  controller->updateSelection();
  return controller;
}

KRVFloorPickerViewController::KRVFloorPickerViewController(PassKey,
                                                           std::shared_ptr<KRVIndoorBuilding> building,
                                                           std::shared_ptr<KRVIndoorState> state,
                                                           std::function<void()> logCallback,
                                                           Style style)
    : building_(std::move(building)),
      state_(std::move(state)),
      logCallback_(std::move(logCallback)),
      style_(std::move(style)),
      rowHeight_(style_.font.pointSize + kRowPadding + kRowPadding) {}

// Unregisters the listener added in create, keyed by this.
KRVFloorPickerViewController::~KRVFloorPickerViewController() {
  state_->removeActiveLevelChangeListener(this);
}

void KRVFloorPickerViewController::buildView() {
  table_ = platform::TableView::create();
  table_->setBackgroundColor(std::nullopt);
  table_->setOpaque(false);
  table_->setRowHeight(rowHeight_);
  // The data source is handed over as a weak pointer.
  table_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(shared_from_this()));
  table_->setTableDelegate(shared_from_this());

  maskView_ = platform::View::create();
  maskView_->addSubview(table_);
  maskView_->setUserInteractionEnabled(true);
  topShadowLayer_ = platform::GradientLayer::create();
  topShadowLayer_->setLocations(topShadowLocations());
  bottomShadowLayer_ = platform::GradientLayer::create();
  bottomShadowLayer_->setLocations(bottomShadowLocations());
  maskView_->layer()->addSublayer(topShadowLayer_);
  maskView_->layer()->addSublayer(bottomShadowLayer_);

  container_ = KRVFloorPickerContainerView::create(style_.backgroundImage, maskView_,
                                                   topShadowLayer_, bottomShadowLayer_, table_,
                                                   rowHeight_, style_.transitionDuration,
                                                   weak_from_this());
  setView(container_);
}

// ---- rows

size_t KRVFloorPickerViewController::numRows() const {
  // For example, an underground building with 3 levels has 4 rows.
  return building_->levels().size() + (building_->isUnderground() ? 1 : 0);
}

size_t KRVFloorPickerViewController::levelIndexFromCellIndex(size_t row) const {
  if (!building_->isUnderground()) return row;
  // In an underground building, row 0 gives kNoLevel and row 2 gives level 1.
  return row == 0 ? kNoLevel : row - 1;
}

long KRVFloorPickerViewController::rowIndexToActivate(size_t levelIndex) const {
  // This is the inverse of levelIndexFromCellIndex. kNoLevel in an above-ground building gives -1,
  // meaning no row.
  if (levelIndex == kNoLevel) return building_->isUnderground() ? 0 : -1;
  return static_cast<long>(levelIndex) + (building_->isUnderground() ? 1 : 0);
}

// Both values are truncated to whole points. With rowHeight 39, height 200, maxRows 4 and 6 rows,
// 200/39 = 5 and min(5, 4, 6) = 4, so the result is 4 × 39 plus two insets. A row height below 1
// point gives 0 rows, and the max keeps negative inputs at 0.
double KRVFloorPickerViewController::heightThatFits(double height, int maxRows) const {
  const auto available = static_cast<long>(height);
  const auto row = static_cast<long>(rowHeight_);
  long n = row > 0 ? available / row : 0;
  n = std::min({n, static_cast<long>(maxRows), static_cast<long>(numRows())});
  n = std::max(n, 0L);
  return static_cast<double>(n) * rowHeight_ + kInset + kInset;
}

void KRVFloorPickerViewController::configureCell(KRVFloorPickerCell& cell, size_t row) const {
  const size_t level = levelIndexFromCellIndex(row);
  cell.setColors(style_.textColor, style_.selectedTextColor, style_.selectionColor);
  cell.setText(level == kNoLevel ? kNoLevelText : building_->levels()[level]->shortName(),
               style_.font);
  bool icon = false;
  if (style_.placemarkIconImage && level != kNoLevel) {
    const IndoorID& id = *building_->levels()[level]->indoorID();
    // The icon shows when the level is in either set, but only if the style has an icon image and
    // the row is a real level.
    icon = placemarkIconLevelIDs_.contains(id) || measleLevelIDs_.contains(id);
  }
  cell.setPlacemarkImage(icon ? style_.placemarkIconImage : nullptr);
}

size_t KRVFloorPickerViewController::numberOfRows(platform::TableView& /*table*/) {
  return numRows();
}

std::shared_ptr<platform::TableViewCell> KRVFloorPickerViewController::cellForRow(
    platform::TableView& table, size_t row) {
  // A dequeued cell is reused only if it is a KRVFloorPickerCell; otherwise a new one is made and
  // tagged for reuse.
  auto cell = std::dynamic_pointer_cast<KRVFloorPickerCell>(
      table.dequeueReusableCell(kCellIdentifier));
  if (!cell) {
    cell = KRVFloorPickerCell::create();
    cell->setReuseIdentifier(kCellIdentifier);
  }
  configureCell(*cell, row);
  return cell;
}

std::optional<double> KRVFloorPickerViewController::heightForRow(platform::TableView& /*table*/,
                                                                 size_t /*row*/) {
  return rowHeight_;
}

std::shared_ptr<KRVFloorPickerCell> KRVFloorPickerViewController::cell(size_t row) const {
  return std::dynamic_pointer_cast<KRVFloorPickerCell>(table_->cellForRow(row));
}

long KRVFloorPickerViewController::selectedRow() const {
  const auto row = table_->selectedRow();
  return row ? static_cast<long>(*row) : -1;
}

void KRVFloorPickerViewController::setPlacemarkIconLevelIDs(KRVIndoorIDOrderedSet levelIDs) {
  placemarkIconLevelIDs_ = std::move(levelIDs);
  updateIcons();
}

void KRVFloorPickerViewController::setMeasleLevelIDs(const KRVIndoorIDOrderedSet& levelIDs) {
  measleLevelIDs_ = levelIDs;
  updateIcons();
}

void KRVFloorPickerViewController::updateIcons() {
  // The selection is read before the visible rows are reloaded and reapplied afterwards without
  // scrolling.
  const long selected = selectedRow();
  table_->reloadRows(table_->visibleRows());
  if (selected >= 0) {
    table_->selectRow(static_cast<size_t>(selected), false, platform::TableViewScrollPosition::kNone);
  }
}

// ---- selection

void KRVFloorPickerViewController::didSelectRow(platform::TableView& /*table*/, size_t row) {
  didSelectRow(row);
}

void KRVFloorPickerViewController::didSelectRow(size_t row) {
  // Rows past the end are ignored.
  if (row >= numRows()) return;
  const size_t level = levelIndexFromCellIndex(row);
  activeLevelIndex_ = level;
  // Direct calls, unlike taps, may not have selected the row in the table yet.
  if (selectedRow() != static_cast<long>(row)) {
    table_->selectRow(row, false, platform::TableViewScrollPosition::kNone);
  }
  if (level == kNoLevel) {
    // No level is sent as a default IndoorID, and the log callback is not called.
    const IndoorID none;
    state_->setActiveLevelID(&none, building_->indoorID());
    return;
  }
  state_->setActiveLevelID(building_->levels()[level]->indoorID(), building_->indoorID());
  if (logCallback_) logCallback_();
}

void KRVFloorPickerViewController::indoorStateDidChangeActiveLevel(const IndoorID& levelID) {
  size_t index = building_->levelIndexForIndoorID(&levelID);
  if (index == kKRVIndoorNotFound) index = kNoLevel;
  // A report of the level already active changes nothing. A change made by didSelectRow, which set
  // activeLevelIndex_ first, therefore causes no reselection.
  if (index == activeLevelIndex_) return;
  activeLevelIndex_ = index;
  rowIndexToActivate_ = rowIndexToActivate(index);
  updateSelection();
}

void KRVFloorPickerViewController::updateSelection() {
  // -1 means nothing is pending. The reset after applying keeps later viewWillAppear calls from
  // moving a selection the user made.
  if (rowIndexToActivate_ < 0) return;
  table_->selectRow(static_cast<size_t>(rowIndexToActivate_), false,
                    platform::TableViewScrollPosition::kMiddle);
  rowIndexToActivate_ = -1;
}

void KRVFloorPickerViewController::viewWillAppear(bool /*animated*/) { updateSelection(); }

void KRVFloorPickerViewController::viewWillTransitionToSize(
    const platform::Size& /*size*/, platform::ViewControllerTransitionCoordinator& coordinator) {
  // The container gets the rotation's duration, and the shadows are recomputed inside the
  // rotation's animation; the weak capture lets the controller go while it runs.
  container_->setWillRotateDuration(coordinator.transitionDuration());
  std::weak_ptr<KRVFloorPickerViewController> weak = weak_from_this();
  coordinator.animateAlongsideTransition([weak] {
    if (auto self = weak.lock()) self->recalculateShadowGradients();
  });
}

// ---- scrolling and shadows

void KRVFloorPickerViewController::scrollSelectedRowToMiddle() {
  const long row = selectedRow();
  if (row < 0) return;
  table_->scrollToRow(static_cast<size_t>(row), platform::TableViewScrollPosition::kMiddle, false);
}

void KRVFloorPickerViewController::setContentOffset(double offset) {
  // An offset past either end is clamped to the content.
  table_->setContentOffset(table_->clampedContentOffset({0, offset}));
}

void KRVFloorPickerViewController::scrollViewDidScroll(platform::ScrollView& /*view*/) {
  recalculateShadowGradients();
}

void KRVFloorPickerViewController::containerDidLayout(long rowsThatFit) {
  // Scrolling is enabled only when some rows don't fit; for example, 4 rows fitting with 6 rows in
  // the list enables it.
  table_->setScrollEnabled(rowsThatFit < static_cast<long>(numRows()));
  table_->layoutIfNeeded();
  // The layout comes first so the selected row's position is known before centring it.
  scrollSelectedRowToMiddle();
  recalculateShadowGradients();
}

void KRVFloorPickerViewController::recalculateShadowGradients() {
  const double y = contentOffset();
  const double visibleBottom = y + table_->bounds().size.height;
  // The top shadow is clear within 10 points of the top. For example, with 6 rows of 39 (content
  // 234), bounds 156 and offset 70, the visible bottom is 226 > 224, so the bottom shadow is clear
  // and the top shadow is shown.
  const Shadow top = y < kShadowThreshold ? Shadow::kClear : Shadow::kShown;
  const Shadow bottom =
      visibleBottom > contentHeight() - kShadowThreshold ? Shadow::kClear : Shadow::kShown;
  // The kUnset start values make the first call set both layers.
  if (top == top_ && bottom == bottom_) return;
  // Only the layers that changed get new colours, animated together over 0.5 seconds.
  platform::Transaction::begin();
  platform::Transaction::setAnimationDuration(kShadowTransitionDuration);
  if (top != top_) {
    top_ = top;
    topShadowLayer_->setColors(top == Shadow::kShown ? topShadowGradient() : clearGradient());
  }
  if (bottom != bottom_) {
    bottom_ = bottom;
    bottomShadowLayer_->setColors(bottom == Shadow::kShown ? bottomShadowGradient()
                                                           : clearGradient());
  }
  platform::Transaction::commit();
}
