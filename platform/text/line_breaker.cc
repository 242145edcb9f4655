#include "platform/text/line_breaker.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>
#include <string>

#include "platform/foundation/log_sink.h"

namespace platform {
namespace {

struct BreakIteratorCloser {
  void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
using BreakIterator = std::unique_ptr<UBreakIterator, BreakIteratorCloser>;

// ICU iterators keep state, so each thread keeps its own of each kind (opening one loads and
// compiles rules, too slow to do per line).
UBreakIterator* IteratorFor(UBreakIteratorType type) {
  thread_local BreakIterator line;
  thread_local BreakIterator character;
  BreakIterator& iterator = type == UBRK_LINE ? line : character;
  if (!iterator) {
    UErrorCode status = U_ZERO_ERROR;
    iterator.reset(ubrk_open(type, "", nullptr, 0, &status));
    if (U_FAILURE(status)) {
      LogSink::Log(std::string("LineBreaker: ICU break iterator unavailable: ") +
                   u_errorName(status));
      iterator.reset();
    }
  }
  return iterator.get();
}

// The boundaries ICU finds in text, in byte offsets (UTF-8 text is iterated natively).
std::vector<size_t> Boundaries(std::string_view text, UBreakIteratorType type) {
  std::vector<size_t> offsets;
  UBreakIterator* iterator = IteratorFor(type);
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = iterator == nullptr ? nullptr
                                     : utext_openUTF8(nullptr, text.data(),
                                                      static_cast<int64_t>(text.size()), &status);
  if (utext != nullptr && U_SUCCESS(status)) ubrk_setUText(iterator, utext, &status);
  if (utext == nullptr || U_FAILURE(status)) {
    // Without ICU every byte boundary of the text's characters still serves.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        offsets.push_back(i);
      }
    }
  } else {
    for (int32_t at = ubrk_first(iterator); at != UBRK_DONE; at = ubrk_next(iterator)) {
      offsets.push_back(static_cast<size_t>(at));
    }
  }
  if (utext != nullptr) {
    // The iterator must not point at text that is about to go away.
    UErrorCode reset = U_ZERO_ERROR;
    ubrk_setText(iterator, nullptr, 0, &reset);
    utext_close(utext);
  }
  return offsets;
}

}  // namespace

std::vector<size_t> LineBreaker::lineBreaks(std::string_view text) {
  std::vector<size_t> offsets = Boundaries(text, UBRK_LINE);
  if (!offsets.empty() && offsets.front() == 0) offsets.erase(offsets.begin());
  return offsets;
}

std::vector<size_t> LineBreaker::characterBoundaries(std::string_view text) {
  std::vector<size_t> offsets = Boundaries(text, UBRK_CHARACTER);
  if (offsets.empty() || offsets.front() != 0) offsets.insert(offsets.begin(), 0);
  return offsets;
}

}  // namespace platform
