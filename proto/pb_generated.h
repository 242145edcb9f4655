#pragma once

// Everything a generated message file needs of the runtime.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/data.h"
#include "proto/pb_descriptor.h"
#include "proto/pb_enum_descriptor.h"
#include "proto/pb_extension_field.h"
#include "proto/pb_extension_registry.h"
#include "proto/pb_field_options.h"
#include "proto/pb_generated_message.h"
#include "proto/pb_message_ivars.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_root_object.h"
