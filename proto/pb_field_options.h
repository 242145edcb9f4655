#pragma once

#include <memory>

#include "platform/foundation/data.h"

class KRVx_PBExtensionRegistry;
class KRVx_PBFieldOptions;

// Parses a field's serialized options into the field options message of the descriptor schema,
// reading the extensions the registry knows (registry may be null); null when the bytes do not
// parse. The generated descriptor schema defines it beside its field options class, so the
// runtime never includes generated code; and because the runtime calls it, the linker keeps
// that generated file in every program that reads field options.
std::shared_ptr<KRVx_PBFieldOptions> KRVx_PBParseFieldOptions(
    const platform::Data& bytes, const KRVx_PBExtensionRegistry* registry);
