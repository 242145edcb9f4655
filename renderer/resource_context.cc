/*
 * Records the GL context current at construction together with its share group, and prints both
 * pointers for logs; when no context is current, the share group is null as well.
 */
#include "renderer/resource_context.h"

#include "base/string_printf.h"
#include "platform/gl/gl_context.h"

namespace krvcore {
namespace renderer {

ResourceContext::ResourceContext()
    : context_(platform::GLContext::current()),
      sharegroup_(context_ ? context_->sharegroup() : nullptr) {}

std::string ResourceContext::StringValue() const {
  return krvcore::utils::krvutils::KRVx_StringPrintf("(%p, sharegroup=%p)",
                                                     static_cast<const void*>(context_.get()),
                                                     static_cast<const void*>(sharegroup_.get()));
}

}  // namespace renderer
}  // namespace krvcore
