#pragma once

namespace krvcore {
namespace renderer {

// A render pass is named by the address of a constant text. Two passes are the same only when
// the pointers are equal; the text itself is there for debug output and reports, so maps keyed
// by pass compare pointer values and never the characters.
using PassID = const char*;

extern const char kPassStencil[];
extern const char kPassFBO[];
extern const char kPassOpaque[];
extern const char kPassTransparent[];

}  // namespace renderer
}  // namespace krvcore
