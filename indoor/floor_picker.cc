#include "indoor/floor_picker.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/tap_gesture_recognizer.h"

using krvcore::model::IndoorID;

namespace {

// The no-level row of an underground building.
constexpr char kNoLevelText[] = "\u2014";

}  // namespace

// ---- cell

std::shared_ptr<KRVFloorPickerCell> KRVFloorPickerCell::create() {
  auto cell = platform::View::make<KRVFloorPickerCell>(platform::Rect{});
  cell->floorLabel_ = platform::Label::create();
  cell->floorLabel_->setTextAlignment(platform::TextAlignment::kCenter);
  cell->floorLabel_->setNumberOfLines(1);
  cell->floorLabel_->setBackgroundColor(std::nullopt);
  cell->addSubview(cell->floorLabel_);
  return cell;
}

void KRVFloorPickerCell::layoutSubviews() {
  const double w = bounds().size.width;
  const double p = floorLabel_->font().pointSize;
  // The row's inset, then 2 points more on each side.
  floorLabel_->setFrame({KRVFloorPickerViewController::kInset + 2, KRVFloorPickerViewController::kRowPadding,
                         std::max(0.0, w - 9), p});
}

// ---- container

KRVFloorPickerContainerView::KRVFloorPickerContainerView(
    std::weak_ptr<KRVFloorPickerViewController> controller)
    : controller_(std::move(controller)) {}

void KRVFloorPickerContainerView::layoutSubviews() {
  if (auto controller = controller_.lock()) controller->layoutContainer();
}

// ---- controller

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

void KRVFloorPickerViewController::buildView() {
  container_ = platform::View::make<KRVFloorPickerContainerView>(platform::Rect{},
                                                                  weak_from_this());
  container_->setUserInteractionEnabled(true);
  // The white card: the background inset by 2.5 points, rows clipped to it.
  list_ = platform::View::create();
  list_->setBackgroundColor(platform::Color::white(1));
  list_->setClipsToBounds(true);
  container_->addSubview(list_);
  for (size_t row = 0; row < numRows(); ++row) {
    auto cell = KRVFloorPickerCell::create();
    const size_t level = levelIndexFromCellIndex(row);
    cell->floorLabel()->setFont(style_.font);
    cell->floorLabel()->setTextColor(style_.textColor);
    cell->floorLabel()->setText(level == kNoLevel ? kNoLevelText
                                                  : building_->levels()[level]->shortName());
    list_->addSubview(cell);
    cells_.push_back(std::move(cell));
  }
  topShadow_ = platform::View::create();
  bottomShadow_ = platform::View::create();
  for (const auto& shadow : {topShadow_, bottomShadow_}) {
    shadow->setUserInteractionEnabled(false);
    shadow->setBackgroundColor(platform::Color::white(1, 0.7));
    shadow->setAlpha(0);
    container_->addSubview(shadow);
  }
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  std::weak_ptr<KRVFloorPickerViewController> weak = weak_from_this();
  tap->addAction([weak](platform::GestureRecognizer& recognizer) {
    if (recognizer.state() != platform::GestureRecognizerState::kEnded) return;
    auto self = weak.lock();
    if (!self) return;
    const double y = recognizer.locationInView(self->list_.get()).y + self->contentOffset_;
    if (y < 0 || self->rowHeight_ <= 0) return;
    const auto row = static_cast<size_t>(y / self->rowHeight_);
    if (row < self->numRows()) self->didSelectRow(row);
  });
  platform::AddGestureRecognizer(container_, tap);
}

void KRVFloorPickerViewController::didSelectRow(size_t row) {
  if (row >= numRows()) return;
  const size_t level = levelIndexFromCellIndex(row);
  activeLevelIndex_ = level;
  selectedRow_ = static_cast<long>(row);
  placeRows();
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
  selectedRow_ = rowIndexToActivate_;
  rowIndexToActivate_ = -1;
  scrollSelectedRowToMiddle();
}

double KRVFloorPickerViewController::listHeight() const {
  return std::max(0.0, container_->bounds().size.height - kInset - kInset);
}

void KRVFloorPickerViewController::scrollSelectedRowToMiddle() {
  if (selectedRow_ >= 0) {
    const double middle = (static_cast<double>(selectedRow_) + 0.5) * rowHeight_;
    setContentOffset(middle - listHeight() / 2);
  } else {
    placeRows();
  }
}

void KRVFloorPickerViewController::setContentOffset(double offset) {
  const double most = std::max(0.0, contentHeight() - listHeight());
  contentOffset_ = std::clamp(offset, 0.0, most);
  placeRows();
  recalculateShadowGradients();
}

void KRVFloorPickerViewController::placeRows() {
  const double w = list_->bounds().size.width;
  for (size_t row = 0; row < cells_.size(); ++row) {
    const auto& cell = cells_[row];
    cell->setFrame({0, static_cast<double>(row) * rowHeight_ - contentOffset_, w, rowHeight_});
    const bool selected = static_cast<long>(row) == selectedRow_;
    cell->setBackgroundColor(selected ? std::optional<platform::Color>(style_.selectionColor)
                                      : std::nullopt);
    cell->floorLabel()->setTextColor(selected ? style_.selectedTextColor : style_.textColor);
  }
}

void KRVFloorPickerViewController::recalculateShadowGradients() {
  const double visibleBottom = contentOffset_ + listHeight();
  topShadowShown_ = contentOffset_ >= kShadowThreshold;
  bottomShadowShown_ = contentHeight() - kShadowThreshold >= visibleBottom;
  topShadow_->setAlpha(topShadowShown_ ? 1 : 0);
  bottomShadow_->setAlpha(bottomShadowShown_ ? 1 : 0);
}

void KRVFloorPickerViewController::layoutContainer() {
  const platform::Rect b = container_->bounds();
  const platform::Rect inner{b.origin.x + kInset, b.origin.y + kInset,
                             std::max(0.0, b.size.width - 2 * kInset),
                             std::max(0.0, b.size.height - 2 * kInset)};
  list_->setFrame(inner);
  const double s = std::ceil(rowHeight_ * 0.8f);
  topShadow_->setFrame({inner.origin.x, inner.origin.y, inner.size.width, s});
  bottomShadow_->setFrame(
      {inner.origin.x, inner.origin.y + inner.size.height - s, inner.size.width, s});
  const auto row = static_cast<long>(rowHeight_);
  const long fit = row > 0 ? static_cast<long>(b.size.height) / row : 0;
  shadowsHidden_ = fit < kFewestRowsWithShadows;
  topShadow_->setHidden(shadowsHidden_);
  bottomShadow_->setHidden(shadowsHidden_);
  scrollSelectedRowToMiddle();
}
