#pragma once

#include <memory>

#include "platform/ui/view.h"

// Makes a lie below b among the subviews of a's superview: when b comes before a, the two swap
// places. A view that is not among those subviews causes no change.
void KRVx_TVCSOrderSubviews(const std::shared_ptr<platform::View>& a,
                            const std::shared_ptr<platform::View>& b);
