#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/reffed_ptr.h"
#include "renderer/image_data.h"
#include "renderer/image_data_cf.h"

namespace platform {
class Bundle;
}

namespace krvcore {
namespace renderer {

// Maps a resource name and extension to a file path. Holds no mutable state, so loads may run
// on any thread.
class ResourceFinder {
 public:
  // The file's path, or nullopt when there is no such resource. The path is returned by value:
  // callers on worker threads keep it as long as they need.
  virtual std::optional<std::string> PathForResourceName(const std::string& name,
                                                         const std::string& extension) const = 0;
  virtual ~ResourceFinder() = default;
};

namespace ios {

// A finder over one bundle. Names and extensions that would leave the bundle find nothing.
class IOSResourceFinder : public ResourceFinder {
 public:
  explicit IOSResourceFinder(std::shared_ptr<platform::Bundle> bundle);
  std::optional<std::string> PathForResourceName(const std::string& name,
                                                 const std::string& extension) const override;

 private:
  std::shared_ptr<platform::Bundle> bundle_;
};

}  // namespace ios

// The image data of the PNG named name, not yet uploaded; empty (with a report) when the
// finder has no such image or it does not decode.
base::reffed_ptr<ImageData> LoadPNGTexture(const std::string& name,
                                           ios::FormatConversion conversion,
                                           const ResourceFinder& finder);

}  // namespace renderer
}  // namespace krvcore
