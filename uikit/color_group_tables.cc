/*
 * Holds the constant tone ladders and names of the predefined colour groups and looks them up by
 * identifier. Each ladder is a static array, and kPredefined pairs it with its name constant in
 * identifier order, so an identifier is simply an index into that table. The two exported
 * functions only bounds-check the identifier and index the table; they never copy the tones, and
 * the spans they return stay valid for the whole program. The order of kPredefined must track the
 * identifier enumeration in the header, or every lookup by identifier returns the wrong group.
 */
#include "uikit/color_group_tables.h"

#include <array>

namespace {

// The tables hold single-precision fractions widened to double, as the palette was defined.
constexpr KRVx_VNTColorRGBA Tone(float r, float g, float b) { return {r, g, b, 1.0}; }

// Fourteen rows in ladder order: rows 0 to 9 are the tints, lightest first, and rows 10 to 13 the
// accents; colorWithTone indexes these rows directly by tone. Tests compare against the same
// f-suffixed literals, so expected values match the widened floats.
constexpr KRVx_VNTColorRGBA kOrvaneBlueTones[] = {
    Tone(0.91f, 0.941f, 0.996f),
    Tone(0.776f, 0.855f, 0.988f),
    Tone(0.631f, 0.761f, 0.98f),
    Tone(0.482f, 0.667f, 0.969f),
    Tone(0.369f, 0.592f, 0.965f),
    Tone(0.259f, 0.522f, 0.957f),
    Tone(0.231f, 0.471f, 0.906f),
    Tone(0.2f, 0.404f, 0.839f),
    Tone(0.165f, 0.337f, 0.776f),
    Tone(0.11f, 0.227f, 0.663f),
    Tone(0.51f, 0.694f, 1.0f),
    Tone(0.267f, 0.541f, 1.0f),
    Tone(0.161f, 0.475f, 1.0f),
    Tone(0.161f, 0.384f, 1.0f),
};

// Fourteen rows laid out like the blue ladder; because the span carries its own size, the row
// count alone decides which tones the group reports.
constexpr KRVx_VNTColorRGBA kOrvaneRedTones[] = {
    Tone(0.984f, 0.914f, 0.906f),
    Tone(0.957f, 0.78f, 0.765f),
    Tone(0.929f, 0.635f, 0.608f),
    Tone(0.902f, 0.486f, 0.451f),
    Tone(0.878f, 0.376f, 0.333f),
    Tone(0.859f, 0.267f, 0.216f),
    Tone(0.824f, 0.247f, 0.192f),
    Tone(0.773f, 0.224f, 0.161f),
    Tone(0.725f, 0.196f, 0.129f),
    Tone(0.647f, 0.153f, 0.078f),
    Tone(1.0f, 0.541f, 0.502f),
    Tone(1.0f, 0.322f, 0.322f),
    Tone(1.0f, 0.09f, 0.267f),
    Tone(0.835f, 0.0f, 0.0f),
};

constexpr KRVx_VNTColorRGBA kOrvaneGreenTones[] = {
    Tone(0.886f, 0.953f, 0.922f),
    Tone(0.718f, 0.882f, 0.804f),
    Tone(0.529f, 0.808f, 0.675f),
    Tone(0.341f, 0.733f, 0.541f),
    Tone(0.2f, 0.675f, 0.443f),
    Tone(0.059f, 0.616f, 0.345f),
    Tone(0.051f, 0.565f, 0.31f),
    Tone(0.043f, 0.502f, 0.263f),
    Tone(0.035f, 0.443f, 0.22f),
    Tone(0.02f, 0.333f, 0.141f),
    Tone(0.725f, 0.965f, 0.792f),
    Tone(0.412f, 0.941f, 0.682f),
    Tone(0.0f, 0.902f, 0.463f),
    Tone(0.0f, 0.784f, 0.325f),
};

constexpr KRVx_VNTColorRGBA kOrvaneYellowTones[] = {
    Tone(0.996f, 0.965f, 0.878f),
    Tone(0.988f, 0.91f, 0.698f),
    Tone(0.98f, 0.855f, 0.502f),
    Tone(0.969f, 0.796f, 0.302f),
    Tone(0.965f, 0.749f, 0.149f),
    Tone(0.957f, 0.706f, 0.0f),
    Tone(0.949f, 0.651f, 0.0f),
    Tone(0.941f, 0.576f, 0.0f),
    Tone(0.933f, 0.506f, 0.0f),
    Tone(0.918f, 0.38f, 0.0f),
    Tone(1.0f, 0.871f, 0.502f),
    Tone(1.0f, 0.804f, 0.251f),
    Tone(1.0f, 0.737f, 0.0f),
    Tone(1.0f, 0.62f, 0.0f),
};

// From here on each fourteen-row table follows the same tint-then-accent order; a table with fewer
// than fourteen rows yields a group whose accent tones are absent.
constexpr KRVx_VNTColorRGBA kPinkTones[] = {
    Tone(0.988f, 0.894f, 0.925f),
    Tone(0.973f, 0.733f, 0.816f),
    Tone(0.957f, 0.561f, 0.694f),
    Tone(0.941f, 0.384f, 0.573f),
    Tone(0.925f, 0.251f, 0.478f),
    Tone(0.914f, 0.118f, 0.388f),
    Tone(0.847f, 0.106f, 0.376f),
    Tone(0.761f, 0.094f, 0.357f),
    Tone(0.678f, 0.078f, 0.341f),
    Tone(0.533f, 0.055f, 0.31f),
    Tone(1.0f, 0.502f, 0.671f),
    Tone(1.0f, 0.251f, 0.506f),
    Tone(0.961f, 0.0f, 0.341f),
    Tone(0.773f, 0.067f, 0.384f),
};

constexpr KRVx_VNTColorRGBA kPurpleTones[] = {
    Tone(0.953f, 0.898f, 0.961f),
    Tone(0.882f, 0.745f, 0.906f),
    Tone(0.808f, 0.576f, 0.847f),
    Tone(0.729f, 0.408f, 0.784f),
    Tone(0.671f, 0.278f, 0.737f),
    Tone(0.612f, 0.153f, 0.69f),
    Tone(0.557f, 0.141f, 0.667f),
    Tone(0.482f, 0.122f, 0.635f),
    Tone(0.416f, 0.106f, 0.604f),
    Tone(0.29f, 0.078f, 0.549f),
    Tone(0.918f, 0.502f, 0.988f),
    Tone(0.878f, 0.251f, 0.984f),
    Tone(0.835f, 0.0f, 0.976f),
    Tone(0.667f, 0.0f, 1.0f),
};

constexpr KRVx_VNTColorRGBA kDeepPurpleTones[] = {
    Tone(0.929f, 0.906f, 0.965f),
    Tone(0.82f, 0.769f, 0.914f),
    Tone(0.702f, 0.616f, 0.859f),
    Tone(0.584f, 0.459f, 0.804f),
    Tone(0.494f, 0.341f, 0.761f),
    Tone(0.404f, 0.227f, 0.718f),
    Tone(0.369f, 0.208f, 0.694f),
    Tone(0.318f, 0.176f, 0.659f),
    Tone(0.271f, 0.153f, 0.627f),
    Tone(0.192f, 0.106f, 0.573f),
    Tone(0.702f, 0.533f, 1.0f),
    Tone(0.486f, 0.302f, 1.0f),
    Tone(0.396f, 0.122f, 1.0f),
    Tone(0.384f, 0.0f, 0.918f),
};

constexpr KRVx_VNTColorRGBA kIndigoTones[] = {
    Tone(0.91f, 0.918f, 0.965f),
    Tone(0.773f, 0.792f, 0.914f),
    Tone(0.624f, 0.659f, 0.855f),
    Tone(0.475f, 0.525f, 0.796f),
    Tone(0.361f, 0.42f, 0.753f),
    Tone(0.247f, 0.318f, 0.71f),
    Tone(0.224f, 0.286f, 0.671f),
    Tone(0.188f, 0.247f, 0.624f),
    Tone(0.157f, 0.208f, 0.576f),
    Tone(0.102f, 0.137f, 0.494f),
    Tone(0.549f, 0.62f, 1.0f),
    Tone(0.325f, 0.427f, 0.996f),
    Tone(0.239f, 0.353f, 0.996f),
    Tone(0.188f, 0.31f, 0.996f),
};

constexpr KRVx_VNTColorRGBA kLightBlueTones[] = {
    Tone(0.882f, 0.961f, 0.996f),
    Tone(0.702f, 0.898f, 0.988f),
    Tone(0.506f, 0.831f, 0.98f),
    Tone(0.31f, 0.765f, 0.969f),
    Tone(0.161f, 0.714f, 0.965f),
    Tone(0.012f, 0.663f, 0.957f),
    Tone(0.012f, 0.608f, 0.898f),
    Tone(0.008f, 0.533f, 0.82f),
    Tone(0.008f, 0.467f, 0.741f),
    Tone(0.004f, 0.341f, 0.608f),
    Tone(0.502f, 0.847f, 1.0f),
    Tone(0.251f, 0.769f, 1.0f),
    Tone(0.0f, 0.69f, 1.0f),
    Tone(0.0f, 0.569f, 0.918f),
};

constexpr KRVx_VNTColorRGBA kCyanTones[] = {
    Tone(0.878f, 0.969f, 0.98f),
    Tone(0.698f, 0.922f, 0.949f),
    Tone(0.502f, 0.871f, 0.918f),
    Tone(0.302f, 0.816f, 0.882f),
    Tone(0.149f, 0.776f, 0.855f),
    Tone(0.0f, 0.737f, 0.831f),
    Tone(0.0f, 0.675f, 0.757f),
    Tone(0.0f, 0.592f, 0.655f),
    Tone(0.0f, 0.514f, 0.561f),
    Tone(0.0f, 0.376f, 0.392f),
    Tone(0.518f, 1.0f, 1.0f),
    Tone(0.094f, 1.0f, 1.0f),
    Tone(0.0f, 0.898f, 1.0f),
    Tone(0.0f, 0.722f, 0.831f),
};

constexpr KRVx_VNTColorRGBA kTealTones[] = {
    Tone(0.878f, 0.949f, 0.945f),
    Tone(0.698f, 0.875f, 0.859f),
    Tone(0.502f, 0.796f, 0.769f),
    Tone(0.302f, 0.714f, 0.675f),
    Tone(0.149f, 0.651f, 0.604f),
    Tone(0.0f, 0.588f, 0.533f),
    Tone(0.0f, 0.537f, 0.482f),
    Tone(0.0f, 0.475f, 0.42f),
    Tone(0.0f, 0.412f, 0.361f),
    Tone(0.0f, 0.302f, 0.251f),
    Tone(0.655f, 1.0f, 0.922f),
    Tone(0.392f, 1.0f, 0.855f),
    Tone(0.114f, 0.914f, 0.714f),
    Tone(0.0f, 0.749f, 0.647f),
};

constexpr KRVx_VNTColorRGBA kLightGreenTones[] = {
    Tone(0.945f, 0.973f, 0.914f),
    Tone(0.863f, 0.929f, 0.784f),
    Tone(0.773f, 0.882f, 0.647f),
    Tone(0.682f, 0.835f, 0.506f),
    Tone(0.612f, 0.8f, 0.396f),
    Tone(0.545f, 0.765f, 0.29f),
    Tone(0.486f, 0.702f, 0.259f),
    Tone(0.408f, 0.624f, 0.22f),
    Tone(0.333f, 0.545f, 0.184f),
    Tone(0.2f, 0.412f, 0.118f),
    Tone(0.8f, 1.0f, 0.565f),
    Tone(0.698f, 1.0f, 0.349f),
    Tone(0.463f, 1.0f, 0.012f),
    Tone(0.392f, 0.867f, 0.09f),
};

constexpr KRVx_VNTColorRGBA kLimeTones[] = {
    Tone(0.976f, 0.984f, 0.906f),
    Tone(0.941f, 0.957f, 0.765f),
    Tone(0.902f, 0.933f, 0.612f),
    Tone(0.863f, 0.906f, 0.459f),
    Tone(0.831f, 0.882f, 0.341f),
    Tone(0.804f, 0.863f, 0.224f),
    Tone(0.753f, 0.792f, 0.2f),
    Tone(0.686f, 0.706f, 0.169f),
    Tone(0.62f, 0.616f, 0.141f),
    Tone(0.51f, 0.467f, 0.09f),
    Tone(0.957f, 1.0f, 0.506f),
    Tone(0.933f, 1.0f, 0.255f),
    Tone(0.776f, 1.0f, 0.0f),
    Tone(0.682f, 0.918f, 0.0f),
};

constexpr KRVx_VNTColorRGBA kYellowTones[] = {
    Tone(1.0f, 0.992f, 0.906f),
    Tone(1.0f, 0.976f, 0.769f),
    Tone(1.0f, 0.961f, 0.616f),
    Tone(1.0f, 0.945f, 0.463f),
    Tone(1.0f, 0.933f, 0.345f),
    Tone(1.0f, 0.922f, 0.231f),
    Tone(0.992f, 0.847f, 0.208f),
    Tone(0.984f, 0.753f, 0.176f),
    Tone(0.976f, 0.659f, 0.145f),
    Tone(0.961f, 0.498f, 0.09f),
    Tone(1.0f, 1.0f, 0.553f),
    Tone(1.0f, 1.0f, 0.0f),
    Tone(1.0f, 0.918f, 0.0f),
    Tone(1.0f, 0.839f, 0.0f),
};

constexpr KRVx_VNTColorRGBA kOrangeTones[] = {
    Tone(1.0f, 0.953f, 0.878f),
    Tone(1.0f, 0.878f, 0.698f),
    Tone(1.0f, 0.8f, 0.502f),
    Tone(1.0f, 0.718f, 0.302f),
    Tone(1.0f, 0.655f, 0.149f),
    Tone(1.0f, 0.596f, 0.0f),
    Tone(0.984f, 0.549f, 0.0f),
    Tone(0.961f, 0.486f, 0.0f),
    Tone(0.937f, 0.424f, 0.0f),
    Tone(0.902f, 0.318f, 0.0f),
    Tone(1.0f, 0.82f, 0.502f),
    Tone(1.0f, 0.671f, 0.251f),
    Tone(1.0f, 0.569f, 0.0f),
    Tone(1.0f, 0.427f, 0.0f),
};

constexpr KRVx_VNTColorRGBA kDeepOrangeTones[] = {
    Tone(0.984f, 0.914f, 0.906f),
    Tone(1.0f, 0.8f, 0.737f),
    Tone(1.0f, 0.671f, 0.569f),
    Tone(1.0f, 0.541f, 0.396f),
    Tone(1.0f, 0.439f, 0.263f),
    Tone(1.0f, 0.341f, 0.133f),
    Tone(0.957f, 0.318f, 0.118f),
    Tone(0.902f, 0.29f, 0.098f),
    Tone(0.847f, 0.263f, 0.082f),
    Tone(0.749f, 0.212f, 0.047f),
    Tone(1.0f, 0.62f, 0.502f),
    Tone(1.0f, 0.431f, 0.251f),
    Tone(1.0f, 0.239f, 0.0f),
    Tone(0.867f, 0.173f, 0.0f),
};

// Only ten rows, so this group has tints but no accents, and its toneCount is 10.
constexpr KRVx_VNTColorRGBA kBrownTones[] = {
    Tone(0.937f, 0.922f, 0.914f),
    Tone(0.843f, 0.8f, 0.784f),
    Tone(0.737f, 0.667f, 0.643f),
    Tone(0.631f, 0.533f, 0.498f),
    Tone(0.553f, 0.431f, 0.388f),
    Tone(0.475f, 0.333f, 0.282f),
    Tone(0.427f, 0.298f, 0.255f),
    Tone(0.365f, 0.251f, 0.216f),
    Tone(0.306f, 0.204f, 0.18f),
    Tone(0.243f, 0.153f, 0.137f),
};

// Ten rows, tints only, like the brown ladder.
constexpr KRVx_VNTColorRGBA kBlueGreyTones[] = {
    Tone(0.925f, 0.937f, 0.945f),
    Tone(0.812f, 0.847f, 0.863f),
    Tone(0.69f, 0.745f, 0.773f),
    Tone(0.565f, 0.643f, 0.682f),
    Tone(0.471f, 0.565f, 0.612f),
    Tone(0.376f, 0.49f, 0.545f),
    Tone(0.329f, 0.431f, 0.478f),
    Tone(0.271f, 0.353f, 0.392f),
    Tone(0.216f, 0.278f, 0.31f),
    Tone(0.149f, 0.196f, 0.22f),
};

// Ten rows, tints only; the header documents the black and white accents the grey group still
// reports for tones 10 to 13.
constexpr KRVx_VNTColorRGBA kGreyTones[] = {
    Tone(0.98f, 0.98f, 0.98f),
    Tone(0.961f, 0.961f, 0.961f),
    Tone(0.933f, 0.933f, 0.933f),
    Tone(0.878f, 0.878f, 0.878f),
    Tone(0.741f, 0.741f, 0.741f),
    Tone(0.62f, 0.62f, 0.62f),
    Tone(0.459f, 0.459f, 0.459f),
    Tone(0.38f, 0.38f, 0.38f),
    Tone(0.259f, 0.259f, 0.259f),
    Tone(0.129f, 0.129f, 0.129f),
};

// Builds fourteen identical tones at compile time, so these flat groups answer every tint and
// accent with the same colour and count as having accents.
constexpr std::array<KRVx_VNTColorRGBA, 14> Uniform(double r, double g, double b, double a) {
  std::array<KRVx_VNTColorRGBA, 14> tones{};
  for (auto& tone : tones) tone = {r, g, b, a};
  return tones;
}
constexpr auto kWhiteTones = Uniform(1, 1, 1, 1);
// Stored at index 20, the black identifier.
constexpr auto kBlackTones = Uniform(0, 0, 0, 1);
// Transparent black: every tone has alpha 0.
constexpr auto kClearTones = Uniform(0, 0, 0, 0);

// One row of the lookup table; the name points at a header constant and the span at one of the
// static tone arrays above, so neither is owned.
struct Predefined {
  const char* name;
  std::span<const KRVx_VNTColorRGBA> tones;
};

// Indexed by identifier: row n must hold group n of the enumeration, from 0 to 21. There is no row
// 22, so the derived identifier falls outside both lookups below.
const Predefined kPredefined[] = {
    {KRVx_kVNTColorGroupOrvaneBlueName, kOrvaneBlueTones},
    {KRVx_kVNTColorGroupOrvaneRedName, kOrvaneRedTones},
    {KRVx_kVNTColorGroupOrvaneGreenName, kOrvaneGreenTones},
    {KRVx_kVNTColorGroupOrvaneYellowName, kOrvaneYellowTones},
    {KRVx_kVNTColorGroupPinkName, kPinkTones},
    {KRVx_kVNTColorGroupPurpleName, kPurpleTones},
    {KRVx_kVNTColorGroupDeepPurpleName, kDeepPurpleTones},
    {KRVx_kVNTColorGroupIndigoName, kIndigoTones},
    {KRVx_kVNTColorGroupLightBlueName, kLightBlueTones},
    {KRVx_kVNTColorGroupCyanName, kCyanTones},
    {KRVx_kVNTColorGroupTealName, kTealTones},
    {KRVx_kVNTColorGroupLightGreenName, kLightGreenTones},
    {KRVx_kVNTColorGroupLimeName, kLimeTones},
    {KRVx_kVNTColorGroupYellowName, kYellowTones},
    {KRVx_kVNTColorGroupOrangeName, kOrangeTones},
    {KRVx_kVNTColorGroupDeepOrangeName, kDeepOrangeTones},
    {KRVx_kVNTColorGroupBrownName, kBrownTones},
    {KRVx_kVNTColorGroupBlueGreyName, kBlueGreyTones},
    {KRVx_kVNTColorGroupGreyName, kGreyTones},
    {KRVx_kVNTColorGroupWhiteName, kWhiteTones},
    {KRVx_kVNTColorGroupBlackName, kBlackTones},
    {KRVx_kVNTColorGroupClearName, kClearTones},
};

}  // namespace

// Returns an empty span for any identifier outside 0..21, including 22; callers can test the span
// for emptiness instead of checking the range first.
std::span<const KRVx_VNTColorRGBA> KRVx_VNTPredefinedTones(int64_t identifier) {
  // The negative check comes first because the size comparison alone would accept no negative
  // values but would leave the intent unclear; together they cover every out-of-range identifier.
  if (identifier < 0 || identifier >= static_cast<int64_t>(std::size(kPredefined))) return {};
  return kPredefined[identifier].tones;
}

// Same bounds as the tone lookup, but a miss gives a null pointer, which callers must test before
// building a string from it.
const char* KRVx_VNTPredefinedGroupName(int64_t identifier) {
  if (identifier < 0 || identifier >= static_cast<int64_t>(std::size(kPredefined))) return nullptr;
  return kPredefined[identifier].name;
}
