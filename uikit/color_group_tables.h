#pragma once

#include <cstdint>
#include <span>

#include "uikit/color_group.h"

// The constant tone tables and names of the predefined groups 0..21; an empty span and a null
// name for any other identifier.
std::span<const KRVx_VNTColorRGBA> KRVx_VNTPredefinedTones(int64_t identifier);
const char* KRVx_VNTPredefinedGroupName(int64_t identifier);
