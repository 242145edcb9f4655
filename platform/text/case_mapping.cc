/*
 * Upper-cases UTF-8 text by a locale's rules through ICU and keeps ICU's edit list, so byte
 * offsets in the old text can be carried into the new one. UppercaseText produces the text and
 * edits, newIndexForOldIndex walks the edits to move one offset, and UppercaseRuns uses both to
 * carry each run's end across.
 */
#include "platform/text/case_mapping.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>
#include <unicode/locid.h>

#include <algorithm>

#include "platform/foundation/bundle.h"
#include "platform/foundation/text.h"

namespace platform {

namespace {

icu::Locale LocaleNamed(std::string_view locale) {
  // An empty name (CurrentCaseLocale with no preferred language) takes ICU's root rules.
  if (locale.empty()) return icu::Locale::getRoot();
  const std::string name(locale);
  UErrorCode status = U_ZERO_ERROR;
  // Both spellings are in use: language tags ("tr-TR") and ICU identifiers ("tr_TR").
  icu::Locale result = icu::Locale::forLanguageTag(name, status);
  // A parse that succeeds but yields no language counts as a miss and falls to the identifier
  // form; a bogus identifier falls back to the root rules.
  if (U_SUCCESS(status) && !result.isBogus() && result.getLanguage()[0] != '\0') return result;
  result = icu::Locale(name.c_str());
  return result.isBogus() ? icu::Locale::getRoot() : result;
}

}  // namespace

size_t CaseMappedText::newIndexForOldIndex(size_t oldIndex) const {
  // Unchanged text keeps its bytes, so the shift is the growth of the edits before.
  ptrdiff_t shift = 0;
  // Edits are in old-text order, so the loop stops at the first edit past the offset, and shift
  // keeps the growth up to the last edit passed. For Turkish "iiz" to "İİZ" the last edit ends at
  // old 3 and new 5, so old offset 3 gets shift 2 and maps to 5.
  for (const CaseMappingEdit& edit : edits) {
    if (oldIndex < edit.oldStart) break;
    if (oldIndex < edit.oldStart + edit.oldLength) return edit.newStart;
    shift = static_cast<ptrdiff_t>(edit.newStart + edit.newLength) -
            static_cast<ptrdiff_t>(edit.oldStart + edit.oldLength);
  }
  const ptrdiff_t mapped = static_cast<ptrdiff_t>(oldIndex) + shift;
  // The clamp sends an offset past the old end (99 in "aßb") to the new end (4).
  return std::min(static_cast<size_t>(std::max<ptrdiff_t>(mapped, 0)), text.size());
}

CaseMappedText UppercaseText(std::string_view text, std::string_view locale) {
  const std::string source = SanitizeUTF8(text);
  CaseMappedText result;
  icu::StringByteSink<std::string> sink(&result.text, static_cast<int32_t>(source.size()));
  icu::Edits edits;
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToUpper(LocaleNamed(locale).getName(), 0,
                            icu::StringPiece(source.data(), static_cast<int32_t>(source.size())),
                            sink, &edits, status);
  // On failure the sanitized text comes back unchanged with no edits, so every offset maps to
  // itself.
  if (U_FAILURE(status)) return {source, {}};
  icu::Edits::Iterator it = edits.getFineChangesIterator();
  while (it.next(status) && U_SUCCESS(status)) {
    result.edits.push_back({static_cast<size_t>(it.sourceIndex()),
                            static_cast<size_t>(it.oldLength()),
                            static_cast<size_t>(it.destinationIndex()),
                            static_cast<size_t>(it.newLength())});
  }
  return result;
}

std::vector<TextRun> UppercaseRuns(const std::vector<TextRun>& runs, std::string_view locale) {
  // Mapped as one text: case rules look across run ends (a final sigma, a Dutch "ij").
  std::string whole;
  std::vector<size_t> ends;
  for (const TextRun& run : runs) {
    whole += SanitizeUTF8(run.text);
    ends.push_back(whole.size());
  }
  const CaseMappedText mapped = UppercaseText(whole, locale);
  std::vector<TextRun> result;
  size_t start = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    // std::max keeps each end at or after the last one. For "stra", "ß", "e" the old ends 4, 6, 7
    // map to 4, 6, 7 in "STRASSE", giving "STRA", "SS", "E".
    const size_t end = std::max(start, mapped.newIndexForOldIndex(ends[i]));
    if (end > start) {
      TextRun run = runs[i];
      run.text = mapped.text.substr(start, end - start);
      result.push_back(std::move(run));
    }
    start = end;
  }
  // Whatever the last end did not reach (none today) stays with the last run.
  if (start < mapped.text.size() && !result.empty()) result.back().text += mapped.text.substr(start);
  return result;
}

std::string CurrentCaseLocale() {
  const std::vector<std::string> languages = Bundle::preferredLanguages();
  return languages.empty() ? std::string() : languages.front();
}

}  // namespace platform
