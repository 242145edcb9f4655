/*
 * Shared helpers for the kit: device and system checks cached in function-local statics, status
 * bar and header metrics, process-wide switches for dialog appearance and right-to-left policy,
 * right-to-left mirroring of subview frames, first-responder lookup, clipped text measurement, an
 * indented value description and a minimum-age link filter. The filter keeps its host expression
 * and compiled regex in one heap-allocated record under a mutex. Setting a new expression only
 * frees the old regex and marks it uncompiled, and the next URL check compiles it. The
 * right-to-left helpers consult the policy switch first, and the application's direction is cached
 * the first time a nonzero policy asks for it.
 */
#include "uikit/utilities.h"

#include <algorithm>
#include <mutex>
#include <regex.h>

#include "platform/foundation/device.h"
#include "platform/foundation/log_sink.h"
#include "platform/graphics/affine_transform.h"
#include "platform/ui/interface_environment.h"
#include "platform/ui/label.h"
#include "uikit/animation_curve.h"

namespace {

// POSIX extended syntax.
constexpr char kDefaultSearchHostExpression[] = R"((www\.)?orvane(\.[a-z]{2,3}){1,2})";

// Process-wide switches, false and zero until their setters run, written only by the two setters
// and read by the getters below.
struct Switches {
  bool dialogsUseVintrelAppearance = false;
  uint64_t rtlPolicy = 0;
};

Switches& SharedSwitches() {
  static Switches switches;
  return switches;
}

// compiledOnce records that a compile was tried for the current expression and isCompiled whether
// it succeeded, so a bad expression is tried and logged once until a new one is set.
struct AgeFilter {
  std::mutex mutex;
  std::string expression = kDefaultSearchHostExpression;
  regex_t compiled{};
  bool isCompiled = false;
  bool compiledOnce = false;
};

AgeFilter& SharedAgeFilter() {
  static auto* filter = new AgeFilter();  // lives for the process
  return *filter;
}

// Compiles on the first use after each new expression, then matches the whole host. On a failed
// compile it sets *expressionBroken and returns false, so the caller can tell a broken filter from
// a host that does not match. regexec also runs under the lock, so a setter cannot free the regex
// during a match.
bool IsSearchHost(const std::string& host, bool* expressionBroken) {
  AgeFilter& filter = SharedAgeFilter();
  std::lock_guard lock(filter.mutex);
  if (!filter.compiledOnce) {
    filter.compiledOnce = true;
    // Anchored at both ends: the expression must match the whole host.
    const std::string anchored = "^(" + filter.expression + ")$";
    // REG_NOSUB because only match or no match is needed; REG_ICASE so hosts in any letter case
    // match.
    const int status =
        regcomp(&filter.compiled, anchored.c_str(), REG_EXTENDED | REG_ICASE | REG_NOSUB);
    filter.isCompiled = status == 0;
    if (!filter.isCompiled) {
      char reason[256];
      regerror(status, &filter.compiled, reason, sizeof reason);
      platform::LogSink::Log("The minimum-age host expression does not compile: " +
                             std::string(reason));
    }
  }
  if (!filter.isCompiled) {
    *expressionBroken = true;
    return false;
  }
  return regexec(&filter.compiled, host.c_str(), 0, nullptr, 0) == 0;
}

// The path's components as the platform lists them: "/" first for an absolute path, then each
// non-empty segment.
std::vector<std::string> PathComponents(const std::string& path) {
  std::vector<std::string> components;
  if (path.empty()) return components;
  if (path.front() == '/') components.push_back("/");
  size_t start = 0;
  // For "/search": "/" is pushed, the empty segment before the first slash is skipped, then
  // "search" is pushed, giving two components; "//a" gives ["/", "a"], as empty segments are
  // dropped.
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

}  // namespace

// The idiom is read once and cached, so later changes are not seen; pad and phone are separate
// checks, and both are false for any other idiom.
bool KRVx_ZOVIsPad() {
  static const bool pad =
      platform::Device::current()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
  return pad;
}

bool KRVx_ZOVIsPhone() {
  static const bool phone =
      platform::Device::current()->userInterfaceIdiom() == platform::UserInterfaceIdiom::Phone;
  return phone;
}

bool KRVx_isRunningiOS90OrAbove() {
  static const bool atLeast9 =
      platform::Device::current()->isOperatingSystemAtLeastVersion({9, 0, 0});
  return atLeast9;
}

double KRVx_ZOVStatusBarOffset() {
  // Every view controller of this platform decides its status bar itself, so content always
  // leaves room for it.
  return 20.0;
}

// Taking the smaller side makes a frame of 20 x 568 and one of 568 x 20 both give 20.
double KRVx_ZOVStatusBarHeight() {
  const platform::Rect frame = platform::InterfaceEnvironment::statusBarFrame();
  return std::min(frame.size.width, frame.size.height);
}

double KRVx_ZOVHeaderMinHeight() { return KRVx_ZOVIsPhone() ? 76 : 84; }

void KRVx_ZOVSetDialogsUseVintrelAppearance(bool use) {
  SharedSwitches().dialogsUseVintrelAppearance = use;
}

bool KRVx_ZOVDialogsUseVintrelAppearance() { return SharedSwitches().dialogsUseVintrelAppearance; }

void KRVx_ZOVSetRTLLayoutPolicy(uint64_t policy) { SharedSwitches().rtlPolicy = policy; }

// The policy is checked before the static, so policy 0 never reads the direction; the first call
// with a nonzero policy fixes the direction for the rest of the process, even after the policy is
// reset.
bool KRVx_ZOVShouldLayoutForRTL() {
  if (SharedSwitches().rtlPolicy == 0) return false;
  static const bool applicationIsRTL = platform::InterfaceEnvironment::layoutDirection() ==
                                       platform::UserInterfaceLayoutDirection::kRightToLeft;
  return applicationIsRTL;
}

bool KRVx_ZOVRTLCanSupportFullMirroring() { return KRVx_isRunningiOS90OrAbove(); }

platform::Rect KRVx_ZOVRelayoutFrameForRTLWithinContainerBounds(const platform::Rect& container,
                                                                const platform::Rect& frame) {
  // Mirrors about the container's right edge, its origin included: with container x 0 and width
  // 320 and frame x 10 and width 100, the new x is 320 - 10 - 100 = 210; y and size stay.
  const double maxX = container.origin.x + container.size.width;
  return platform::Rect(maxX - frame.origin.x - frame.size.width, frame.origin.y,
                        frame.size.width, frame.size.height);
}

void KRVx_ZOVAlignTextForRTLInView(platform::View& view) {
  auto* label = dynamic_cast<platform::Label*>(&view);
  if (label && label->textAlignment() == platform::TextAlignment::kLeft) {
    label->setTextAlignment(platform::TextAlignment::kRight);
  }
}

bool KRVx_zov_shouldRelayoutSubviewsForRTL(const platform::View& view) {
  const auto* setting = dynamic_cast<const KRVx_ZOVRTLLayoutSetting*>(&view);
  // A view that does not implement the setting follows the policy alone.
  return KRVx_ZOVShouldLayoutForRTL() && (!setting || setting->shouldLayoutForRTL());
}

// Only direct subviews move. A second call mirrors the frames back (320 - 210 - 100 = 10), but the
// alignments already turned right stay right.
void KRVx_zov_relayoutSubviewsForRTL(platform::View& view) {
  if (!KRVx_zov_shouldRelayoutSubviewsForRTL(view)) return;
  const platform::Rect bounds = view.bounds();
  for (const auto& subview : view.subviews()) {
    subview->setFrame(KRVx_ZOVRelayoutFrameForRTLWithinContainerBounds(bounds, subview->frame()));
    KRVx_ZOVAlignTextForRTLInView(*subview);
  }
}

void KRVx_zov_flipViewForRTL(platform::View& view) {
  if (!KRVx_ZOVShouldLayoutForRTL()) return;
  // Sets rather than concatenates, so any earlier transform is replaced and repeated calls leave
  // the same flip.
  view.setTransform(platform::AffineTransform::scaling(-1, 1));
}

std::shared_ptr<platform::View> KRVx_zov_firstResponder() {
  std::shared_ptr<platform::View> recorded;
  platform::InterfaceEnvironment::sendActionToFirstResponder(
      [&recorded](platform::View& responder) { recorded = responder.shared_from_this(); });
  return recorded;
}

std::shared_ptr<platform::View> KRVx_zov_findFirstResponder(
    const std::shared_ptr<platform::View>& view) {
  auto responder = KRVx_zov_firstResponder();
  if (!view || !responder) return nullptr;
  if (responder == view || responder->isDescendantOfView(view.get())) return responder;
  return nullptr;
}

platform::Size KRVx_ZOVSizeOfStringConstrainedToSize(const std::string& text,
                                                    const platform::TextFont& font,
                                                    platform::LineBreakMode mode,
                                                    const platform::Size& size) {
  // Empty text returns 0 x 0 without measuring; otherwise each side is capped at the box, so a 5 x
  // 5 box gives at most 5 x 5 however much the text needs.
  if (text.empty()) return {0, 0};
  const platform::Size measured = platform::TextLayout::measure(text, font, size, mode);
  return {std::min(measured.width, size.width), std::min(measured.height, size.height)};
}

std::string KRVx_ZOVIndentedDescription(const platform::Value& object) {
  std::string result;
  if (const auto* array = object.asArray()) {
    result = "[\n";
    for (const auto& element : *array) result += "  " + KRVx_ZOVIndentedDescription(element) + ",\n";
    result += "]";
  } else if (const auto* dictionary = object.asDictionary()) {
    result = "[\n";
    // Dictionaries list only their keys, in the dictionary's iteration order.
    for (const auto& [key, value] : *dictionary) result += "  " + key + ",\n";
    result += "]";
  } else if (const auto* text = object.asString()) {
    result = *text;
  } else {
    result = object.debugDescription();
  }
  std::string indented;
  // Two blanks after every newline indent all but the first line, and nested results get this once
  // per enclosing level: for ["text", [1, 2]] the inner array becomes "[\n    1,\n    2,\n  ]",
  // and the outer pass adds two more, giving six blanks before 1 and four before the inner closing
  // bracket.
  for (char c : result) {
    indented += c;
    if (c == '\n') indented += "  ";
  }
  return indented;
}

// Only invalidates: the next check compiles the new expression and logs any error.
void KRVx_ZOVSetMinimumAgeHostExpression(std::string expression) {
  AgeFilter& filter = SharedAgeFilter();
  std::lock_guard lock(filter.mutex);
  filter.expression = std::move(expression);
  if (filter.isCompiled) regfree(&filter.compiled);
  filter.isCompiled = false;
  filter.compiledOnce = false;
}

bool KRVx_ZOVIsURLAllowedForMinimumAge(const platform::URL& url, int64_t minimumAge) {
  // Ages of 17 and up, non-web schemes and URLs without a host pass before the regex is touched,
  // so a broken expression blocks only younger users' http(s) links.
  if (minimumAge >= 17) return true;
  const std::string& scheme = url.scheme();
  if (scheme != "http" && scheme != "https") return true;
  if (url.host().empty()) return true;
  bool expressionBroken = false;
  // Hosts that do not match pass, unless the expression is broken, which turns the false into a
  // block.
  if (!IsSearchHost(url.host(), &expressionBroken)) return !expressionBroken;
  const auto components = PathComponents(url.path());
  // The root, "/" or an empty path, gives fewer than two components and is blocked; deeper paths
  // such as "/a/b" pass.
  if (components.size() < 2) return false;
  if (components.size() > 2) return true;
  // A query, a fragment or a semicolon in the raw path all count, so "/search" alone passes while
  // "/search?q=x" and "/search#q=x" are blocked, and the "url" and "continue" segments pass even
  // with a query.
  const bool carriesQuery = url.query().has_value() || url.fragment().has_value() ||
                            url.percentEncodedPath().find(';') != std::string::npos;
  if (!carriesQuery) return true;
  return components[1] == "continue" || components[1] == "url";
}

void KRVx_zov_addAndCommitAnimation(platform::Layer& layer,
                                    const std::shared_ptr<platform::Animation>& animation,
                                    const std::string& key) {
  layer.addAnimation(animation, key);
  KRVx_VNTAnimation::commitAnimation(animation, layer);
}
