/*
 * Indexes a serialised multi-zoom style table without decoding its styles. The constructor copies
 * the bytes and walks them once, recording each style entry's byte offset, length and id, and
 * mapping each id to its first index. The lookups only read that index, and
 * parseMultiZoomStyleAtIndex decodes just the requested entry from its slice of the copied bytes.
 * Entries keep byte order, so indices follow the order of styles in the data.
 */
#include "tiles/lazy_multi_zoom_style_table.h"

#include <optional>

#include "base/internal_report.h"
#include "base/string_printf.h"
#include "platform/foundation/error.h"
#include "proto/coded_input_stream.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/wire_format.h"

namespace {

// Table field 1, length-delimited, holds each style, and the style's field 1, fixed64, holds its
// id. These are the only fields the shallow pass reads; every other field is skipped.
constexpr int32_t kMultiZoomStyleTableMultiZoomStyleTag =
    static_cast<int32_t>(KRVx_PBWireFormatMakeTag(1, 2));
constexpr int32_t kMultiZoomStyleIDTag = static_cast<int32_t>(KRVx_PBWireFormatMakeTag(1, 1));

}  // namespace

KRVLazyMultiZoomStyleTable::KRVLazyMultiZoomStyleTable(const platform::Data& data)
    : data_(data.bytes(), data.size()) {
  shallowParseData();
}

std::shared_ptr<KRVLazyMultiZoomStyleTable> KRVLazyMultiZoomStyleTable::parseFromData(
    const platform::Data& data) {
  return std::make_shared<KRVLazyMultiZoomStyleTable>(data);
}

void KRVLazyMultiZoomStyleTable::shallowParseData() {
  // Only tags, lengths and 8-byte ids are decoded: the table stays bytes until a style is asked
  // for.
  KRVx_PBCodedInputStream input(data_);
  while (true) {
    const int32_t tag = input.readTag();
    // A zero tag marks the end of the bytes.
    if (tag == 0) break;
    if (tag != kMultiZoomStyleTableMultiZoomStyleTag) {
      if (!input.skipField(tag)) break;
      continue;
    }
    const uint64_t length = input.readRawVarint32();
    const uint64_t offset = input.position();
    // The limit confines the id scan to this entry. The offset and length are taken before it, so
    // the entry can be sliced later.
    const uint64_t oldLimit = input.pushLimit(length);
    uint64_t styleID = 0;
    while (true) {
      const int32_t styleTag = input.readTag();
      if (styleTag == 0) break;
      if (styleTag == kMultiZoomStyleIDTag) {
        // A repeated id field overwrites earlier ones, so the last id inside an entry is indexed;
        // an entry without one is indexed under 0.
        styleID = input.readFixed64();
      } else if (!input.skipField(styleTag)) {
        break;
      }
    }
    // The entry scan must have ended on tag 0; a stop caused by a failed skip is checked here
    // before the outer limit comes back.
    input.checkLastTagWas(0);
    input.popLimit(oldLimit);
    // emplace leaves an existing key alone, so a duplicate id keeps the index of its first entry.
    idToStyleIndexMap_.emplace(styleID, styles_.size());
    styles_.push_back({offset, length, styleID});
  }
  input.checkLastTagWas(0);
}

uint64_t KRVLazyMultiZoomStyleTable::styleIDAtIndex(uint64_t index) const {
  return index < styles_.size() ? styles_[index].styleID : 0;
}

int64_t KRVLazyMultiZoomStyleTable::indexForStyleID(uint64_t styleID) const {
  auto found = idToStyleIndexMap_.find(styleID);
  return found == idToStyleIndexMap_.end() ? kNotFound : static_cast<int64_t>(found->second);
}

std::shared_ptr<KRVx_TVBCMultiZoomStyle> KRVLazyMultiZoomStyleTable::parseMultiZoomStyleAtIndex(
    uint64_t index) const {
  if (index >= styles_.size()) return nullptr;
  const Entry& entry = styles_[index];
  // The end test is written as a subtraction so offset plus length cannot overflow. An entry whose
  // recorded length runs past the copied bytes gives null.
  if (entry.offset > data_.size() || entry.length > data_.size() - entry.offset) return nullptr;
  std::optional<platform::Error> error;
  auto style =
      KRVx_TVBCMultiZoomStyle::parseFromData(data_.slice(entry.offset, entry.length), &error);
  if (!style || error) {
    KRV_REPORT_ERROR_INTERNAL("%s failed to parse TVBCMultiZoomStyle proto from data: %s",
                              description().c_str(),
                              error ? error->description().c_str() : "(null)");
    return nullptr;
  }
  return style;
}

std::string KRVLazyMultiZoomStyleTable::description() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "KRVLazyMultiZoomStyleTable %p: styles: %zu", static_cast<const void*>(this), styles_.size());
}
