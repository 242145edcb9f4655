#pragma once

// The font registry's shared state, for the files that implement FontRegistry only.

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/text/font_registry.h"

namespace platform {

struct RegistryState {
  std::mutex mutex;
  // Registered font name (a bundle font, or a PostScript name of a registered file) -> its file.
  std::map<std::string, FontFile, std::less<>> registered;
  // (family, bold, italic) -> fontconfig's match, so that layout does not match once per line.
  std::map<std::tuple<std::string, bool, bool>, FontFile> matches;
  // Files registered by path -> the PostScript names of their faces.
  std::map<std::string, std::vector<std::string>, std::less<>> files;
};

inline RegistryState& SharedRegistryState() {
  // Never destroyed: faces made from these files may be in use while the process exits.
  static RegistryState* registry = new RegistryState();
  return *registry;
}

}  // namespace platform
