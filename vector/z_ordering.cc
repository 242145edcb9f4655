#include "vector/z_ordering.h"

#include "base/class_name.h"
#include "base/string_printf.h"

namespace krvcore {
namespace vector {

std::string ZOrdering::StringValue() const {
  // The unsigned members print as signed, as the debug texts always have.
  return utils::krvutils::KRVx_StringPrintf(
      "<%s: Z=%d p=%d g=%d s=%d w=%d>", KRV_SHORT_CLASS_NAME().c_str(), zoom, plane, grade,
      static_cast<int32_t>(sublayer), static_cast<int32_t>(within_grade));
}

std::string PlaneGradeZOrdering::StringValue() const {
  return utils::krvutils::KRVx_StringPrintf("<%s: p=%d g=%d}>", KRV_SHORT_CLASS_NAME().c_str(),
                                            plane, grade);
}

}  // namespace vector
}  // namespace krvcore
