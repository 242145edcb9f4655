#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Fills the placeholders of a string-table text with arguments that are already text:
//   "%@"   the next argument in order;
//   "%n$@" the n-th argument (from 1), so that a translation may reorder them;
//   "%%"   a percent sign.
// Arguments are data: they are copied into the result as they stand and never read as formats,
// so an argument holding "%@" prints literally. A placeholder naming an argument that was not
// given, and any other "%" sequence, is kept as it is written.
std::string FormatStringWithArguments(std::string_view format,
                                      const std::vector<std::string>& arguments);

}  // namespace platform
