#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/animation/animation.h"
#include "platform/animation/layer.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/graphics/geometry.h"
#include "platform/text/text_layout.h"
#include "platform/ui/view.h"

// Device and system, each read once for the life of the process.
bool KRVx_ZOVIsPad();
bool KRVx_ZOVIsPhone();
bool KRVx_isRunningiOS90OrAbove();

// Status bar and header metrics.
double KRVx_ZOVStatusBarOffset();
// The status bar's thickness in either orientation: the smaller side of its frame.
double KRVx_ZOVStatusBarHeight();
double KRVx_ZOVHeaderMinHeight();

// Whether dialogs take the kit's appearance (NO until set).
void KRVx_ZOVSetDialogsUseVintrelAppearance(bool use);
bool KRVx_ZOVDialogsUseVintrelAppearance();

// Right to left: policy 0 (the default) never lays out right to left; any other follows the
// application's layout direction, read the first time it is needed.
void KRVx_ZOVSetRTLLayoutPolicy(uint64_t policy);
bool KRVx_ZOVShouldLayoutForRTL();
bool KRVx_ZOVRTLCanSupportFullMirroring();
// The frame mirrored inside the container.
platform::Rect KRVx_ZOVRelayoutFrameForRTLWithinContainerBounds(const platform::Rect& container,
                                                                const platform::Rect& frame);
// Left-aligned text of a label turns right-aligned; other alignments and views stay.
void KRVx_ZOVAlignTextForRTLInView(platform::View& view);
// A view with a right-to-left setting of its own: the kit's policy and the setting must both
// ask for mirroring.
class KRVx_ZOVRTLLayoutSetting {
 public:
  virtual ~KRVx_ZOVRTLLayoutSetting() = default;
  virtual bool shouldLayoutForRTL() const = 0;
};
bool KRVx_zov_shouldRelayoutSubviewsForRTL(const platform::View& view);
void KRVx_zov_relayoutSubviewsForRTL(platform::View& view);
void KRVx_zov_flipViewForRTL(platform::View& view);

// The current first responder, found by sending it an action; null when there is none.
std::shared_ptr<platform::View> KRVx_zov_firstResponder();
// The view itself when it is the first responder, else the first responder when it lies inside
// the view's hierarchy, else null.
std::shared_ptr<platform::View> KRVx_zov_findFirstResponder(const std::shared_ptr<platform::View>& view);

// The size of the text laid out within the size, clipped to it (not rounded); empty text
// measures 0 x 0.
platform::Size KRVx_ZOVSizeOfStringConstrainedToSize(const std::string& text,
                                                    const platform::TextFont& font,
                                                    platform::LineBreakMode mode,
                                                    const platform::Size& size);

// A nested description: arrays and dictionaries (their keys) in brackets, one element a line,
// every level indented two more blanks.
std::string KRVx_ZOVIndentedDescription(const platform::Value& object);

// The host expression of the search site whose pages younger users do not open (matched
// case-insensitively against the whole host). The default names the maker's search site.
void KRVx_ZOVSetMinimumAgeHostExpression(std::string expression);
// Whether a link may be opened for a user of the minimum age. Below 17, http(s) links to the
// search site's root and result pages are blocked; an expression that does not compile blocks
// every http(s) link (logged once), so that a broken setting never turns the filter off.
bool KRVx_ZOVIsURLAllowedForMinimumAge(const platform::URL& url, int64_t minimumAge);

// Adds the animation under the key, then writes its end values into the layer's model so that
// the layer keeps the final state when the animation is removed.
void KRVx_zov_addAndCommitAnimation(platform::Layer& layer,
                                    const std::shared_ptr<platform::Animation>& animation,
                                    const std::string& key);
