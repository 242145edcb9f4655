#include "overlays/style_span.h"

#include "model/geometry_functions.h"

std::unique_ptr<KRVStyleSpanArray> KRVStyleSpans(
    const KRVPath* path, const std::vector<std::shared_ptr<const KRVStrokeStyle>>& styles,
    const std::vector<double>& lengths, KRVPathLengthKind kind) {
  return KRVStyleSpansOffset(path, styles, lengths, kind, 0);
}

std::unique_ptr<KRVStyleSpanArray> KRVStyleSpansOffset(
    const KRVPath* path, const std::vector<std::shared_ptr<const KRVStrokeStyle>>& styles,
    const std::vector<double>& lengths, KRVPathLengthKind kind, double offset) {
  const auto walk = KRVStyleSpanWalk(path, styles.size(), lengths, kind, offset);
  if (!walk) return nullptr;
  auto spans = std::make_unique<KRVStyleSpanArray>();
  spans->reserve(walk->size());
  for (const auto& [style, segments] : *walk) {
    spans->push_back(KRVStyleSpan::spanWithStyle(styles[style], segments));
  }
  return spans;
}
