/*
 * Stacks two optional bar subviews, top over bottom, and keeps them across archiving. Both setters
 * go through replaceBar, which swaps the subview and marks layout as needed. layoutSubviews then
 * places the bars from their own fitting sizes. The coder methods store each bar as a reference to
 * one of this view's subviews, not as a separate copy.
 */
#include "uikit/header_stack_view.h"

#include <utility>

#include "platform/foundation/class_registry.h"
#include "platform/ui/view_coding.h"

namespace {

const platform::ClassRegistration<KRVx_WKCHeaderStackView, platform::View> kRegistration(
    "KRVx_WKCHeaderStackView");

// A missing bar counts as a zero size, so it adds no height to the sums below.
platform::Size FittingSize(const std::shared_ptr<platform::View>& bar, const platform::Size& size) {
  return bar ? bar->sizeThatFits(size) : platform::Size{};
}

}  // namespace

void KRVx_WKCHeaderStackView::replaceBar(std::shared_ptr<platform::View>& slot,
                                         std::shared_ptr<platform::View> bar) {
  // Setting the bar already held, including null over null, returns before setNeedsLayout, so it
  // costs no layout pass.
  if (bar == slot) return;
  if (slot) slot->removeFromSuperview();
  slot = std::move(bar);
  if (slot) addSubview(slot);
  setNeedsLayout();
}

void KRVx_WKCHeaderStackView::setTopBar(std::shared_ptr<platform::View> bar) {
  replaceBar(topBar_, std::move(bar));
}

void KRVx_WKCHeaderStackView::setBottomBar(std::shared_ptr<platform::View> bar) {
  replaceBar(bottomBar_, std::move(bar));
}

platform::Size KRVx_WKCHeaderStackView::sizeThatFits(const platform::Size& size) const {
  const auto& bar = bottomBar_ ? bottomBar_ : topBar_;
  return {size.width, FittingSize(bar, size).height};
}

void KRVx_WKCHeaderStackView::layoutSubviews() {
  View::layoutSubviews();
  const platform::Size size = bounds().size;
  const platform::Size top = FittingSize(topBar_, size);
  const platform::Size bottom = FittingSize(bottomBar_, size);
  // Example with a top bar of 56 and a bottom bar of 48. A 150 high header leaves 46, so the top
  // bar grows to 102. A 100 high header leaves -4, which moves the top bar to y -4 and the bottom
  // bar to 52.
  const double spare = size.height - top.height - bottom.height;
  platform::Rect topFrame(0, 0, top.width, top.height);
  if (spare > 0) {
    topFrame.size.height += spare;
  } else if (spare < 0) {
    topFrame.origin.y = spare;
  }
  if (topBar_) topBar_->setFrame(topFrame);
  if (bottomBar_) {
    bottomBar_->setFrame(platform::Rect(0, topFrame.maxY(), bottom.width, bottom.height));
  }
}

void KRVx_WKCHeaderStackView::encodeWithCoder(platform::Value& coder) const {
  View::encodeWithCoder(coder);
  platform::EncodeSubviewReference(coder, KRVx_kWKCHeaderStackViewTopBarKey, *this, topBar_.get());
  platform::EncodeSubviewReference(coder, KRVx_kWKCHeaderStackViewBottomBarKey, *this,
                                   bottomBar_.get());
}

void KRVx_WKCHeaderStackView::decodeWithCoder(const platform::Value& coder) {
  // The base decode runs first so that the references below can resolve against the subviews it
  // restored. A key that is absent leaves that field as it was.
  View::decodeWithCoder(coder);
  if (auto bar = platform::DecodeSubviewReference(coder, KRVx_kWKCHeaderStackViewTopBarKey, *this)) {
    topBar_ = std::move(bar);
  }
  if (auto bar =
          platform::DecodeSubviewReference(coder, KRVx_kWKCHeaderStackViewBottomBarKey, *this)) {
    bottomBar_ = std::move(bar);
  }
}
