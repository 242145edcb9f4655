#include "base/stackshot/order_subviews.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

void KRVx_TVCSOrderSubviews(const std::shared_ptr<platform::View>& a,
                            const std::shared_ptr<platform::View>& b) {
  if (!a || !b) return;
  const std::shared_ptr<platform::View> parent = a->superview();
  if (!parent) return;
  const std::vector<std::shared_ptr<platform::View>>& subviews = parent->subviews();
  // A missing view takes the largest index, so it never counts as coming first.
  const auto indexOf = [&](const std::shared_ptr<platform::View>& view) {
    const auto found = std::find(subviews.begin(), subviews.end(), view);
    return found == subviews.end() ? std::numeric_limits<size_t>::max()
                                   : static_cast<size_t>(found - subviews.begin());
  };
  const size_t indexA = indexOf(a);
  const size_t indexB = indexOf(b);
  if (indexB >= indexA) return;
  // Reordering within one superview runs no move hooks. Moving a into b's place shifts b up by
  // one; b then goes to where a was.
  parent->insertSubview(a, indexB);
  parent->insertSubview(b, indexA);
}
