#pragma once

#include <memory>

#include "labels/gl_text.h"

class KRVModelStyle;

namespace krvcore {
namespace vector {

// A laid-out label text that remembers the model style it was made from, so that its colours
// can be worked out again when the draw mode changes.
class GLModelStyledText : public text::GLText {
 public:
  GLModelStyledText(base::reffed_ptr<text::GlyphCache> glyph_cache,
                    std::shared_ptr<const KRVModelStyle> style)
      : text::GLText(std::move(glyph_cache)), style_(std::move(style)) {}

  const std::shared_ptr<const KRVModelStyle>& style() const { return style_; }

 protected:
  ~GLModelStyledText() override = default;

 private:
  const std::shared_ptr<const KRVModelStyle> style_;
};

}  // namespace vector
}  // namespace krvcore
