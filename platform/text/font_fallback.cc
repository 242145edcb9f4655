#include "platform/text/font_fallback.h"

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/foundation/text.h"
#include "platform/text/font_face.h"
#include "platform/text/font_registry.h"
#include "platform/text/font_registry_state.h"

namespace platform {
namespace {

struct Candidate {
  FontFile file;
  // The name the face is registered under for this process: its family and its file, so that
  // two faces of one family stay apart.
  std::string name;
  FcCharSet* characters = nullptr;  // owned by the kept font set
};

// fontconfig's sorted list for a family, weight and slant, best first, with each face's
// character set.
std::vector<Candidate> SortedCandidates(const TextFont& font) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // Trimmed: a face that adds no character to those before it is left out. Kept for good, as
  // the character sets point into it.
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  std::vector<Candidate> candidates;
  if (sorted == nullptr) return candidates;
  for (int i = 0; i < sorted->nfont; ++i) {
    FcChar8* file = nullptr;
    FcCharSet* characters = nullptr;
    if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch) {
      continue;
    }
    Candidate candidate;
    candidate.file.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &candidate.file.index);
    FcChar8* family = nullptr;
    if (FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch) {
      candidate.name = reinterpret_cast<const char*>(family);
    }
    candidate.name += " (" + candidate.file.path + "#" + std::to_string(candidate.file.index) + ")";
    candidate.characters = characters;
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

const std::vector<Candidate>& CandidatesFor(const TextFont& font) {
  static std::mutex mutex;
  // Never destroyed, like the font sets the entries point into.
  static auto* lists = new std::map<std::tuple<std::string, bool, bool>, std::vector<Candidate>>();
  std::lock_guard<std::mutex> lock(mutex);
  const auto key = std::make_tuple(font.family, font.bold, font.italic);
  auto found = lists->find(key);
  if (found != lists->end()) return found->second;
  std::vector<Candidate> candidates = SortedCandidates(font);
  {
    // Each face answers to its name as a registered font does, so a run's font finds its file
    // again wherever it is drawn.
    RegistryState& registry = SharedRegistryState();
    std::lock_guard<std::mutex> registryLock(registry.mutex);
    for (const Candidate& candidate : candidates) {
      registry.registered.emplace(candidate.name, candidate.file);
    }
  }
  return lists->emplace(key, std::move(candidates)).first->second;
}

// Characters that belong to the cluster of the one before them.
bool StaysWithPrevious(UChar32 c) {
  if (c == 0x200C || c == 0x200D) return true;                  // joiners
  if ((c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF)) return true;
  const int8_t category = u_charType(c);
  return category == U_NON_SPACING_MARK || category == U_COMBINING_SPACING_MARK ||
         category == U_ENCLOSING_MARK;
}

}  // namespace

std::vector<FontRun> FontFallback::runs(std::string_view text, const TextFont& font) {
  std::vector<FontRun> runs;
  if (text.empty()) return runs;
  const std::optional<FontFace> own = FontFace::forFont(font);
  if (!own || !IsValidUTF8(text)) {
    runs.push_back({0, text.size(), font});
    return runs;
  }
  const std::vector<Candidate>& candidates = CandidatesFor(font);
  const FontFile ownFile = own->file();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // The chosen face of each character: -1 the font's own, else an index into candidates.
  int previous = -1;
  int32_t offset = 0;
  while (offset < length) {
    const int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(bytes, offset, length, c);
    int chosen = -1;
    if (!runs.empty() && StaysWithPrevious(c)) {
      chosen = previous;
    } else if (!own->hasGlyph(static_cast<char32_t>(c))) {
      for (size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].file == ownFile) continue;
        if (FcCharSetHasChar(candidates[i].characters, static_cast<FcChar32>(c))) {
          chosen = static_cast<int>(i);
          break;
        }
      }
    }
    if (!runs.empty() && chosen == previous) {
      runs.back().end = static_cast<size_t>(offset);
      continue;
    }
    FontRun run{static_cast<size_t>(start), static_cast<size_t>(offset), font};
    if (chosen >= 0) run.font.family = candidates[static_cast<size_t>(chosen)].name;
    runs.push_back(std::move(run));
    previous = chosen;
  }
  return runs;
}

}  // namespace platform
