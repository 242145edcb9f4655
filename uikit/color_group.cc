#include "uikit/color_group.h"

#include <array>

namespace {

// The tables hold single-precision fractions widened to double, as the palette was defined.
constexpr KRVx_VNTColorRGBA Tone(float r, float g, float b) { return {r, g, b, 1.0}; }

constexpr KRVx_VNTColorRGBA kOrvaneBlueTones[] = {
    Tone(0.91f, 0.941f, 0.996f),  Tone(0.776f, 0.855f, 0.988f), Tone(0.631f, 0.761f, 0.98f),
    Tone(0.482f, 0.667f, 0.969f), Tone(0.369f, 0.592f, 0.965f), Tone(0.259f, 0.522f, 0.957f),
    Tone(0.231f, 0.471f, 0.906f), Tone(0.2f, 0.404f, 0.839f),   Tone(0.165f, 0.337f, 0.776f),
    Tone(0.11f, 0.227f, 0.663f),  Tone(0.51f, 0.694f, 1.0f),    Tone(0.267f, 0.541f, 1.0f),
    Tone(0.161f, 0.475f, 1.0f),   Tone(0.161f, 0.384f, 1.0f),
};

constexpr KRVx_VNTColorRGBA kGreyTones[] = {
    Tone(0.98f, 0.98f, 0.98f),    Tone(0.961f, 0.961f, 0.961f), Tone(0.933f, 0.933f, 0.933f),
    Tone(0.878f, 0.878f, 0.878f), Tone(0.741f, 0.741f, 0.741f), Tone(0.62f, 0.62f, 0.62f),
    Tone(0.459f, 0.459f, 0.459f), Tone(0.38f, 0.38f, 0.38f),    Tone(0.259f, 0.259f, 0.259f),
    Tone(0.129f, 0.129f, 0.129f),
};

constexpr std::array<KRVx_VNTColorRGBA, 14> MakeWhiteTones() {
  std::array<KRVx_VNTColorRGBA, 14> tones{};
  for (auto& tone : tones) tone = {1, 1, 1, 1};
  return tones;
}
constexpr std::array<KRVx_VNTColorRGBA, 14> kWhiteTones = MakeWhiteTones();

platform::Color ColorOf(const KRVx_VNTColorRGBA& rgba) {
  return {rgba.red, rgba.green, rgba.blue, rgba.alpha};
}

platform::Color WithAlpha(platform::Color color, double alpha) {
  color.alpha = alpha;
  return color;
}

constexpr int64_t kFirstAccent = 10;
constexpr int64_t kLastAccent = 13;

}  // namespace

KRVx_VNTColorGroup::KRVx_VNTColorGroup(int64_t identifier, std::string name,
                                       std::span<const KRVx_VNTColorRGBA> tones)
    : identifier_(identifier), name_(std::move(name)), tones_(tones) {
  buttonBackground_ = regularColor();
  switch (identifier) {
    case KRVx_VNTColorGroupWhite:
      buttonInk_ = {0.961f, 0.961f, 0.961f, 0.25f};
      break;
    case KRVx_VNTColorGroupGrey:
      buttonBackground_ = lightestColor();
      buttonInk_ = WithAlpha(lighterColor(), 0.25f);
      break;
    default:
      buttonInk_ = WithAlpha(lighterColor(), 0.5f);
      break;
  }
  disabledDark_ = platform::Color::white(0.6f);
  disabledLight_ = platform::Color::white(0.8f);
}

std::optional<platform::Color> KRVx_VNTColorGroup::colorWithTone(int64_t tone) const {
  // Compared unsigned, so a negative tone is no tone at all.
  if (static_cast<uint64_t>(tone) > static_cast<uint64_t>(kLastAccent)) return std::nullopt;
  if (identifier_ == KRVx_VNTColorGroupGrey && tone >= kFirstAccent) {
    return tone <= 11 ? platform::Color::white(0) : platform::Color::white(1);
  }
  if (static_cast<size_t>(tone) >= tones_.size()) return std::nullopt;
  return ColorOf(tones_[static_cast<size_t>(tone)]);
}

std::shared_ptr<const KRVx_VNTColorGroup> KRVx_VNTColorGroup::orvaneBlueColors() {
  static const auto group = std::make_shared<const KRVx_VNTColorGroup>(
      KRVx_VNTColorGroupOrvaneBlue, KRVx_kVNTColorGroupOrvaneBlueName, kOrvaneBlueTones);
  return group;
}

std::shared_ptr<const KRVx_VNTColorGroup> KRVx_VNTColorGroup::greyColors() {
  static const auto group = std::make_shared<const KRVx_VNTColorGroup>(
      KRVx_VNTColorGroupGrey, KRVx_kVNTColorGroupGreyName, kGreyTones);
  return group;
}

std::shared_ptr<const KRVx_VNTColorGroup> KRVx_VNTColorGroup::whiteColors() {
  static const auto group = std::make_shared<const KRVx_VNTColorGroup>(
      KRVx_VNTColorGroupWhite, KRVx_kVNTColorGroupWhiteName, kWhiteTones);
  return group;
}

std::shared_ptr<const KRVx_VNTColorGroup> KRVx_VNTColorGroup::colorGroupWithID(int64_t identifier) {
  switch (identifier) {
    case KRVx_VNTColorGroupOrvaneBlue:
      return orvaneBlueColors();
    case KRVx_VNTColorGroupGrey:
      return greyColors();
    case KRVx_VNTColorGroupWhite:
      return whiteColors();
    default:
      return nullptr;
  }
}

std::shared_ptr<const KRVx_VNTColorGroup> KRVx_VNTColorGroup::colorGroupWithName(
    std::string_view name) {
  for (int64_t id :
       {KRVx_VNTColorGroupOrvaneBlue, KRVx_VNTColorGroupGrey, KRVx_VNTColorGroupWhite}) {
    auto group = colorGroupWithID(id);
    if (group->name() == name) return group;
  }
  return nullptr;
}
