/*
 * Builds colour groups and hands them out. Each group holds a ladder of tone colours, text colours
 * taken from a per-identifier table, and button colours chosen by identifier. The seven named
 * groups are function-local statics, any other predefined identifier goes through a bounded,
 * locked cache, and a group derived from a target colour owns its own fourteen tones. A group is
 * coded by its identifier alone. The constructor needs the tones to be in place before it fills
 * the text and button colours.
 */
#include "uikit/color_group.h"

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "uikit/color_group_tables.h"

namespace {

// Opacities of body text, captions and buttons.
constexpr double kBodyOpacity = 0.87f;
// These are float literals widened to double, so each constant holds the float approximation of
// its value.
constexpr double kCaptionOpacity = 0.54f;
constexpr double kButtonOpacity = 0.87f;

// The cache holds at most 16 groups at once.
constexpr size_t kCacheLimit = 16;

// One cell of the body text table: white or black text at an alpha, or unset.
struct TextCell {
  char kind = 0;  // 'w' white, 'b' black, 'c' clear, 0 unset
  float alpha = 0;
};
constexpr TextCell W(float alpha) { return {'w', alpha}; }
constexpr TextCell B(float alpha) { return {'b', alpha}; }
constexpr TextCell kClear{'c', 0};
// Unset cells give no colour, so the reader falls back to the body text colour.
constexpr TextCell kUnset{};

// Per group: body, on lightest, on lighter, on regular, on darker, on accent, light body text.
// On bright accent is never set here and takes the body text colour like every unset cell.
constexpr TextCell kTextTable[23][7] = {
    {W(1.0f), B(0.69f), W(0.88f), W(1.0f), W(0.92f), kUnset, kUnset},
    {W(1.0f), B(0.71f), W(0.97f), W(1.0f), W(0.9f), kUnset, kUnset},
    {W(1.0f), B(0.69f), W(0.89f), W(1.0f), W(0.94f), kUnset, kUnset},
    {B(0.64f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.97f), B(0.73f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.82f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.79f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.82f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.84f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.87f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.97f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.83f), B(0.69f), B(0.89f), W(0.83f), W(0.91f), kUnset, kUnset},
    {B(0.71f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {B(0.64f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {B(0.8f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.96f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.99f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {W(0.92f), B(0.71f), kUnset, kUnset, kUnset, kUnset, kUnset},
    {B(0.87f), B(0.71f), kUnset, kUnset, kUnset, W(0.87f), kUnset},
    {B(0.87f), kUnset, kUnset, kUnset, kUnset, kUnset, B(0.54f)},
    {W(0.87f), kUnset, kUnset, kUnset, kUnset, kUnset, W(0.54f)},
    {kClear, kUnset, kUnset, kUnset, kUnset, kUnset, kClear},
    {W(1.0f), kUnset, kUnset, kUnset, kUnset, kUnset, kUnset},
};

// Returns no colour for an unset cell, so each caller chooses its own fallback.
std::optional<ColorRef> ColorOfCell(const TextCell& cell) {
  switch (cell.kind) {
    case 'w': return ColorRef::white(1, cell.alpha);
    case 'b': return ColorRef::white(0, cell.alpha);
    case 'c': return ColorRef::white(0, 0);
    default: return std::nullopt;
  }
}

// Changes only the alpha of a copy and leaves the caller's colour as it was.
platform::Color WithAlpha(platform::Color color, double alpha) {
  color.alpha = alpha;
  return color;
}

// A derived identifier is built from the black group's tones. An identifier with no predefined
// tones gives nullptr.
KRVx_VNTColorGroup::Ptr MakePredefined(int64_t identifier) {
  if (identifier == KRVx_VNTColorGroupDerived) identifier = KRVx_VNTColorGroupBlack;
  auto tones = KRVx_VNTPredefinedTones(identifier);
  if (tones.empty()) return nullptr;
  return std::make_shared<const KRVx_VNTColorGroup>(identifier, tones);
}

// The groups by identifier: a bounded cache, the oldest entry evicted first.
class GroupCache {
 public:
  // A hit returns at once and leaves the order unchanged, so the oldest insertion is evicted, not
  // the least used. A failed identifier is never stored, so each later call tries again.
  KRVx_VNTColorGroup::Ptr get(int64_t identifier) {
    std::lock_guard lock(mutex_);
    if (auto it = groups_.find(identifier); it != groups_.end()) return it->second;
    auto group = MakePredefined(identifier);
    if (!group) return nullptr;
    groups_[identifier] = group;
    order_.push_back(identifier);
    // Eviction only drops the cache's reference, so groups callers already hold stay valid as
    // shared pointers.
    if (order_.size() > kCacheLimit) {
      groups_.erase(order_.front());
      order_.pop_front();
    }
    return group;
  }

 private:
  std::mutex mutex_;
  std::map<int64_t, KRVx_VNTColorGroup::Ptr> groups_;
  std::deque<int64_t> order_;
};

GroupCache& Cache() {
  static auto* cache = new GroupCache();  // lives for the process, past static destruction
  return *cache;
}

// Each identifier gets its own static, built once on first use; C++ guarantees that first
// initialisation is thread-safe. It may be null if that identifier has no tones.
template <int64_t kID>
const KRVx_VNTColorGroup::Ptr& Shared() {
  static const KRVx_VNTColorGroup::Ptr group = MakePredefined(kID);
  return group;
}

}  // namespace

KRVx_VNTColorGroup::KRVx_VNTColorGroup(int64_t identifier,
                                       std::span<const KRVx_VNTColorRGBA> tones,
                                       std::vector<KRVx_VNTColorRGBA> ownedTones)
    : identifier_(identifier), ownedTones_(std::move(ownedTones)) {
  // Derived groups view their own vector and predefined ones view the external table. tones_ has
  // to be set here, before the two fill calls that follow.
  tones_ = ownedTones_.empty() ? tones : std::span<const KRVx_VNTColorRGBA>(ownedTones_);
  if (const char* name = KRVx_VNTPredefinedGroupName(identifier)) name_ = name;
  fillTextColors();
  fillButtonColors();
}

void KRVx_VNTColorGroup::fillTextColors() {
  // Identifiers outside 0 to Derived have no table row and keep the text colours they started
  // with.
  if (identifier_ < 0 || identifier_ > KRVx_VNTColorGroupDerived) return;
  const TextCell* row = kTextTable[identifier_];
  // A row with no body cell falls back to black at 0.87 opacity.
  const ColorRef body = ColorOfCell(row[0]).value_or(ColorRef::white(0, kBodyOpacity));
  text_[0] = body;
  // The table's columns after body text map onto the colours in the order of text_, with the
  // bright accent (text_[6]) never set by the table.
  const int columns[] = {1, 2, 3, 4, 5, -1, 6};
  for (int i = 0; i < 7; ++i) {
    std::optional<ColorRef> color;
    if (columns[i] >= 0) color = ColorOfCell(row[columns[i]]);
    text_[i + 1] = color.value_or(body);
  }
}

void KRVx_VNTColorGroup::fillButtonColors() {
  // The button background is the regular colour, except for grey, where it is replaced by the
  // lightest colour.
  buttonBackground_ = regularColor();
  switch (identifier_) {
    case KRVx_VNTColorGroupBlack:
      buttonInk_ = platform::Color::white(1, 0.1f);
      buttonText_ = platform::Color::white(1, kButtonOpacity);
      break;
    case KRVx_VNTColorGroupWhite:
      buttonInk_ = {0.961f, 0.961f, 0.961f, 0.25f};
      buttonText_ = platform::Color::white(0, kButtonOpacity);
      break;
    case KRVx_VNTColorGroupGrey:
      buttonBackground_ = lightestColor();
      buttonInk_ = WithAlpha(lighterColor(), 0.25f);
      buttonText_ = darkerColor();
      break;
    default:
      buttonInk_ = WithAlpha(lighterColor(), 0.5f);
      buttonText_ = platform::Color::white(1);
      break;
  }
  // The disabled colours are the same for every group.
  disabledDark_ = platform::Color::white(0.6f);
  disabledLight_ = platform::Color::white(0.8f);
}

// Only tint and accent tones give a colour. Grey accents are black up to tone 11 and white above
// it, so tone 12 on grey gives white whatever the table holds.
std::optional<platform::Color> KRVx_VNTColorGroup::colorWithTone(int64_t tone) const {
  if (!colorToneIsTint(tone) && !colorToneIsAccent(tone)) return std::nullopt;
  if (identifier_ == KRVx_VNTColorGroupGrey && colorToneIsAccent(tone)) {
    return tone <= 11 ? platform::Color::white(0) : platform::Color::white(1);
  }
  // A tone past the end of the ladder gives no colour, and a negative tone converted to size_t
  // becomes very large and fails here as well.
  if (static_cast<size_t>(tone) >= tones_.size()) return std::nullopt;
  const auto& rgba = tones_[static_cast<size_t>(tone)];
  return platform::Color{rgba.red, rgba.green, rgba.blue, rgba.alpha};
}

std::string KRVx_VNTColorGroup::description() const {
  char base[64];
  // The object's address followed by the group's name.
  std::snprintf(base, sizeof base, "<KRVx_VNTColorGroup: %p>", static_cast<const void*>(this));
  return std::string(base) + " " + name_;
}

KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::whiteColors() {
  return Shared<KRVx_VNTColorGroupWhite>();
}
KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::greyColors() {
  return Shared<KRVx_VNTColorGroupGrey>();
}
KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::orvaneBlueColors() {
  return Shared<KRVx_VNTColorGroupOrvaneBlue>();
}
KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::orvaneRedColors() {
  return Shared<KRVx_VNTColorGroupOrvaneRed>();
}
KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::orvaneGreenColors() {
  return Shared<KRVx_VNTColorGroupOrvaneGreen>();
}
KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::orvaneYellowColors() {
  return Shared<KRVx_VNTColorGroupOrvaneYellow>();
}
KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::clearColors() {
  return Shared<KRVx_VNTColorGroupClear>();
}

// The seven named identifiers return the process-lifetime statics; any other identifier goes
// through the bounded cache and can come back null.
KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::colorGroupWithID(int64_t identifier) {
  switch (identifier) {
    case KRVx_VNTColorGroupWhite: return whiteColors();
    case KRVx_VNTColorGroupGrey: return greyColors();
    case KRVx_VNTColorGroupOrvaneBlue: return orvaneBlueColors();
    case KRVx_VNTColorGroupOrvaneRed: return orvaneRedColors();
    case KRVx_VNTColorGroupOrvaneGreen: return orvaneGreenColors();
    case KRVx_VNTColorGroupOrvaneYellow: return orvaneYellowColors();
    case KRVx_VNTColorGroupClear: return clearColors();
    default: return Cache().get(identifier);
  }
}

// Builds a new group on every call, without using the shared statics or the cache.
KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::initWithPredefinedColorGroupID(int64_t identifier) {
  return MakePredefined(identifier);
}

// Searches identifiers 0 to Derived-1 by name and returns a newly built group, not the shared
// instance.
KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::colorGroupWithName(std::string_view name) {
  for (int64_t id = 0; id < KRVx_VNTColorGroupDerived; ++id) {
    if (name == KRVx_VNTPredefinedGroupName(id)) return MakePredefined(id);
  }
  return nullptr;
}

KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::colorGroupFromTargetColor(const ColorRef& target,
                                                                      bool checkStandardGroups) {
  // When checking is asked for, a standard group whose regular colour equals the target is
  // returned as its shared instance.
  if (checkStandardGroups) {
    for (int64_t id = 0; id < KRVx_VNTColorGroupDerived; ++id) {
      auto group = colorGroupWithID(id);
      if (ColorRef(group->regularColor()) == target) return group;
    }
  }
  std::vector<KRVx_VNTColorRGBA> tones;
  // Tones 0 to 9 are tints and 10 to 13 are accents, which gives the derived ladder 14 entries.
  for (int64_t tone = 0; tone < 14; ++tone) {
    auto color = tone < 10 ? KRVx_VNTTintFromTargetColor(target, tone)
                           : KRVx_VNTAccentFromTargetColor(target, tone);
    // A pattern has no hue or white level to derive a ladder from.
    if (!color) return greyColors();
    tones.push_back(KRVx_VNTCopyRGBAComponents(*color));
  }
  // A derived group passes an empty span and keeps the tones it owns.
  return std::make_shared<const KRVx_VNTColorGroup>(KRVx_VNTColorGroupDerived,
                                                    std::span<const KRVx_VNTColorRGBA>(),
                                                    std::move(tones));
}

KRVx_VNTColorGroup::Ptr KRVx_VNTColorGroup::initWithCoder(const platform::Value& coder) {
  const platform::Value* id = coder.find(KRVx_kVNTColorGroupIDKey);
  // A missing or non-numeric identifier decodes to the grey group, and a number that cannot
  // convert is passed on as -1.
  if (!id || !id->isNumber()) return MakePredefined(KRVx_VNTColorGroupGrey);
  return MakePredefined(id->intValue(-1));
}

void KRVx_VNTColorGroup::encodeWithCoder(platform::Value& coder) const {
  // Only the identifier is stored, so a derived group decodes through MakePredefined with the
  // black group's tones, not its own.
  coder.set(KRVx_kVNTColorGroupIDKey, identifier_);
}
