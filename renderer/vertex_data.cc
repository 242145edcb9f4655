/*
 * Answers "<name (subclass)>" with the short class name, for any subclass that does not override
 * it.
 */
#include "renderer/vertex_data.h"

#include "base/class_name.h"
#include "base/string_printf.h"

namespace krvcore {
namespace renderer {

std::string VertexData::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s (subclass)>", KRV_SHORT_CLASS_NAME().c_str());
}

}  // namespace renderer
}  // namespace krvcore
