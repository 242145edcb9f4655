#include "indoor/floor_picker.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/transaction.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/tap_gesture_recognizer.h"

using krvcore::model::IndoorID;

namespace {

// The no-level row of an underground building.
constexpr char kNoLevelText[] = "\u2014";

}  // namespace

// ---- class-wide constants

const std::vector<double>& KRVFloorPickerViewController::topShadowLocations() {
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
  static const std::vector<platform::Color> colors{
      platform::Color::white(1, 0), platform::Color::white(1, 0.7), platform::Color::white(1, 1)};
  return colors;
}

const std::vector<platform::Color>& KRVFloorPickerViewController::clearGradient() {
  static const std::vector<platform::Color> colors(3, platform::Color::white(1, 0));
  return colors;
}

// ---- creation

std::shared_ptr<KRVFloorPickerViewController> KRVFloorPickerViewController::create(
    std::shared_ptr<KRVIndoorBuilding> building, const std::shared_ptr<KRVIndoorLevel>& activeLevel,
    std::shared_ptr<KRVIndoorState> state, std::function<void()> logCallback, Style style) {
  if (!building || !state) return nullptr;
  auto controller = std::make_shared<KRVFloorPickerViewController>(
      PassKey{}, std::move(building), std::move(state), std::move(logCallback), std::move(style));
  if (activeLevel) {
    controller->activeLevelIndex_ =
        controller->building_->levelIndexForIndoorID(activeLevel->indoorID());
    if (controller->activeLevelIndex_ == kKRVIndoorNotFound) controller->activeLevelIndex_ = kNoLevel;
  }
  // The state keeps its listeners weakly: the picker stays registered until it goes.
  std::weak_ptr<KRVFloorPickerViewController> weak = controller;
  controller->state_->addActiveLevelChangeListener(
      controller, [weak](KRVIndoorState&, IndoorID levelID, IndoorID) {
        if (auto self = weak.lock()) self->indoorStateDidChangeActiveLevel(levelID);
      });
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

KRVFloorPickerViewController::~KRVFloorPickerViewController() {
  state_->removeActiveLevelChangeListener(this);
}

void KRVFloorPickerViewController::buildView() {
  // The list: rows placed in content space, the bounds' origin the scrolled offset.
  list_ = platform::View::create();
  list_->setBackgroundColor(std::nullopt);
  list_->setOpaque(false);
  list_->setClipsToBounds(true);
  for (size_t row = 0; row < numRows(); ++row) {
    auto cell = KRVFloorPickerCell::create();
    configureCell(*cell, row);
    list_->addSubview(cell);
    cells_.push_back(std::move(cell));
  }
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  std::weak_ptr<KRVFloorPickerViewController> weak = weak_from_this();
  tap->addAction([weak](platform::GestureRecognizer& recognizer) {
    if (recognizer.state() != platform::GestureRecognizerState::kEnded) return;
    auto self = weak.lock();
    if (!self) return;
    const double y = recognizer.locationInView(self->list_.get()).y;
    if (y < 0 || self->rowHeight_ <= 0) return;
    const auto row = static_cast<size_t>(y / self->rowHeight_);
    if (row < self->numRows()) self->didSelectRow(row);
  });
  platform::AddGestureRecognizer(list_, tap);

  maskView_ = platform::View::create();
  maskView_->addSubview(list_);
  maskView_->setUserInteractionEnabled(true);
  topShadowLayer_ = platform::GradientLayer::create();
  topShadowLayer_->setLocations(topShadowLocations());
  bottomShadowLayer_ = platform::GradientLayer::create();
  bottomShadowLayer_->setLocations(bottomShadowLocations());
  maskView_->layer()->addSublayer(topShadowLayer_);
  maskView_->layer()->addSublayer(bottomShadowLayer_);

  container_ = KRVFloorPickerContainerView::create(style_.backgroundImage, maskView_,
                                                   topShadowLayer_, bottomShadowLayer_, list_,
                                                   rowHeight_, style_.transitionDuration,
                                                   weak_from_this());
  setView(container_);
}

// ---- rows

size_t KRVFloorPickerViewController::numRows() const {
  return building_->levels().size() + (building_->isUnderground() ? 1 : 0);
}

size_t KRVFloorPickerViewController::levelIndexFromCellIndex(size_t row) const {
  if (!building_->isUnderground()) return row;
  return row == 0 ? kNoLevel : row - 1;
}

long KRVFloorPickerViewController::rowIndexToActivate(size_t levelIndex) const {
  if (levelIndex == kNoLevel) return building_->isUnderground() ? 0 : -1;
  return static_cast<long>(levelIndex) + (building_->isUnderground() ? 1 : 0);
}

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
    icon = placemarkIconLevelIDs_.contains(id) || measleLevelIDs_.contains(id);
  }
  cell.setPlacemarkImage(icon ? style_.placemarkIconImage : nullptr);
  cell.setSelected(static_cast<long>(row) == selectedRow_);
}

void KRVFloorPickerViewController::placeRows() {
  const double w = list_->bounds().size.width;
  for (size_t row = 0; row < cells_.size(); ++row) {
    cells_[row]->setFrame({0, static_cast<double>(row) * rowHeight_, w, rowHeight_});
    cells_[row]->setSelected(static_cast<long>(row) == selectedRow_);
  }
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
  const long selected = selectedRow_;
  for (size_t row = 0; row < cells_.size(); ++row) configureCell(*cells_[row], row);
  selectRow(selected);
}

// ---- selection

void KRVFloorPickerViewController::selectRow(long row) {
  selectedRow_ = row;
  placeRows();
}

void KRVFloorPickerViewController::didSelectRow(size_t row) {
  if (row >= numRows()) return;
  const size_t level = levelIndexFromCellIndex(row);
  activeLevelIndex_ = level;
  selectRow(static_cast<long>(row));
  if (level == kNoLevel) {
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
  if (index == activeLevelIndex_) return;
  activeLevelIndex_ = index;
  rowIndexToActivate_ = rowIndexToActivate(index);
  updateSelection();
}

void KRVFloorPickerViewController::updateSelection() {
  if (rowIndexToActivate_ < 0) return;
  selectRow(rowIndexToActivate_);
  rowIndexToActivate_ = -1;
  scrollSelectedRowToMiddle();
}

void KRVFloorPickerViewController::viewWillAppear(bool /*animated*/) { updateSelection(); }

void KRVFloorPickerViewController::viewWillTransitionToSize(
    const platform::Size& /*size*/, platform::ViewControllerTransitionCoordinator& coordinator) {
  container_->setWillRotateDuration(coordinator.transitionDuration());
  std::weak_ptr<KRVFloorPickerViewController> weak = weak_from_this();
  coordinator.animateAlongsideTransition([weak] {
    if (auto self = weak.lock()) self->recalculateShadowGradients();
  });
}

// ---- scrolling and shadows

void KRVFloorPickerViewController::scrollSelectedRowToMiddle() {
  if (selectedRow_ < 0) return;
  const double listHeight = list_->bounds().size.height;
  setContentOffset((static_cast<double>(selectedRow_) + 0.5) * rowHeight_ - listHeight / 2);
}

void KRVFloorPickerViewController::setContentOffset(double offset) {
  const platform::Rect b = list_->bounds();
  const double most = std::max(0.0, contentHeight() - b.size.height);
  list_->setBounds({b.origin.x, std::clamp(offset, 0.0, most), b.size.width, b.size.height});
  recalculateShadowGradients();
}

void KRVFloorPickerViewController::containerDidLayout(long rowsThatFit) {
  scrollEnabled_ = rowsThatFit < static_cast<long>(numRows());
  placeRows();
  scrollSelectedRowToMiddle();
  recalculateShadowGradients();
}

void KRVFloorPickerViewController::recalculateShadowGradients() {
  const double y = contentOffset();
  const double visibleBottom = y + list_->bounds().size.height;
  const Shadow top = y < kShadowThreshold ? Shadow::kClear : Shadow::kShown;
  const Shadow bottom =
      visibleBottom > contentHeight() - kShadowThreshold ? Shadow::kClear : Shadow::kShown;
  if (top == top_ && bottom == bottom_) return;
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
