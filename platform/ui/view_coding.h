#pragma once

#include <memory>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/view.h"

namespace platform {

// Keyed archives of view trees. An archive is a dictionary: the view's class under "class" (the
// name it is registered under in the ClassRegistry, made as a View), the base state (frame,
// hidden, alpha, tag, interaction, clipping, autoresizing, background) under keys of their own,
// its subviews' archives in order under "subviews", and whatever keys its class adds in
// encodeWithCoder. A view keeps another one of its tree through the index of the subview (see
// EncodeSubviewReference), as a keyed archive keeps an object once and refers to it.

// Null for a view whose class is not registered: such a view cannot be made again, and is left
// out of its superview's archive.
Value EncodeView(const View& view);
// A new view tree from an archive; null when it or any subview in it is no view archive or
// names an unknown class.
std::shared_ptr<View> DecodeView(const Value& archive);

// Writes under the key the place of a subview of the view (nothing when it is none).
void EncodeSubviewReference(Value& coder, const std::string& key, const View& view,
                            const View* subview);
// The subview the key refers to, once the subviews are decoded; null when absent or out of range.
std::shared_ptr<View> DecodeSubviewReference(const Value& coder, const std::string& key,
                                             const View& view);

// The class name plain views are archived under.
inline constexpr const char kViewArchiveClassName[] = "UIView";

}  // namespace platform
