#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text_layout.h"

namespace platform {

// One replaced stretch of a case mapping, in UTF-8 bytes: the old text's bytes
// [oldStart, oldStart + oldLength) became the new text's [newStart, newStart + newLength).
// Text between the edits is unchanged and keeps its length.
struct CaseMappingEdit {
  size_t oldStart = 0;
  size_t oldLength = 0;
  size_t newStart = 0;
  size_t newLength = 0;
  bool operator==(const CaseMappingEdit&) const = default;
};

// Text mapped to another case, with the edits that turned the old text into it, so that places
// in the old text (the ends of attribute runs, a selection) can be found in the new one.
struct CaseMappedText {
  std::string text;
  // The changed stretches, in order, each one code point of the old text.
  std::vector<CaseMappingEdit> edits;

  // Where a byte offset of the old text lies in the new text: an offset inside or at the start
  // of a replaced stretch goes to the start of its replacement, one at or past the old end to
  // the new end. Offsets that are in order stay in order, so runs that followed each other
  // still do and none reaches past the new text.
  size_t newIndexForOldIndex(size_t oldIndex) const;
};

// The text in upper case by the rules of the locale ("de", "tr-TR", "en_GB"; empty for the
// root rules): "straße" becomes "STRASSE", and in Turkish "i" becomes "İ". Ill-formed UTF-8 is
// replaced first, so the edits always refer to the sanitized text's bytes.
CaseMappedText UppercaseText(std::string_view text, std::string_view locale);

// The runs' text upper-cased as one text, each run keeping its attributes over the new stretch
// its old one maps to (a run over "ß" covers "SS"); runs left empty are dropped.
std::vector<TextRun> UppercaseRuns(const std::vector<TextRun>& runs, std::string_view locale);

// The locale text takes its case rules from: the first preferred language (empty when none).
std::string CurrentCaseLocale();

}  // namespace platform
