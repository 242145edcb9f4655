#pragma once

#include <memory>

#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"

inline constexpr const char KRVx_kWKCHeaderStackViewTopBarKey[] = "WKCHeaderStackViewTopBarKey";
inline constexpr const char KRVx_kWKCHeaderStackViewBottomBarKey[] =
    "WKCHeaderStackViewBottomBarKey";

// Two bars of a header, a top bar above a bottom bar. The bottom bar always keeps its fitting
// height; the top bar takes the height left over, growing when the header is taller than both
// and sliding up out of it when shorter, so a collapsing header keeps its bottom bar in view.
// Bars keep their own fitting widths. Main thread only.
class KRVx_WKCHeaderStackView : public platform::View {
 public:
  static std::shared_ptr<KRVx_WKCHeaderStackView> create(const platform::Rect& frame = {}) {
    return View::make<KRVx_WKCHeaderStackView>(frame);
  }

  const std::shared_ptr<platform::View>& topBar() const { return topBar_; }
  const std::shared_ptr<platform::View>& bottomBar() const { return bottomBar_; }
  // Another bar replaces the current one (which leaves the header); null just removes it.
  void setTopBar(std::shared_ptr<platform::View> bar);
  void setBottomBar(std::shared_ptr<platform::View> bar);

  // The given width and the bottom bar's fitting height (the top bar's without a bottom bar).
  platform::Size sizeThatFits(const platform::Size& size) const override;
  void layoutSubviews() override;

  // Archives (platform/ui/view_coding.h) keep the bars under their keys, each only when set;
  // reading them back points the bars at the subviews already restored.
  void encodeWithCoder(platform::Value& coder) const override;
  void decodeWithCoder(const platform::Value& coder) override;

 private:
  void replaceBar(std::shared_ptr<platform::View>& slot, std::shared_ptr<platform::View> bar);

  std::shared_ptr<platform::View> topBar_;
  std::shared_ptr<platform::View> bottomBar_;
};
