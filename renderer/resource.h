#pragma once

#include <cstdint>
#include <string>

#include "base/reference_counted.h"

namespace krvcore {
namespace renderer {

// Base of every GL-backed render object. Besides the reference count that decides its lifetime,
// a resource has a use count that decides whether its GL objects exist: the first use creates
// them, the last release frees them. Use counts are touched only on the rendering thread.
class Resource : public base::ReferenceCounted {
 public:
  Resource() = default;

  virtual void set_name(const std::string& name) { name_ = name; }
  const std::string& name() const { return name_; }

  // Called when the use count leaves 0; answering false refuses the use.
  virtual bool WillStartUsingResource() { return true; }
  // Called when the use count returns to 0.
  virtual void DidStopUsingResource() {}

  // Adds one use; the first one creates the GL objects. False (count left at 0) when they
  // cannot be created.
  bool UsingRef();
  // Gives up one use; the last one frees the GL objects. Giving up a use that nobody holds is a
  // caller error: it is reported and ignored, so the count never wraps around.
  void UsingUnref();

  uint32_t use_count() const { return use_count_; }

 protected:
  ~Resource() override = default;

 private:
  std::string name_;
  uint32_t use_count_ = 0;
};

}  // namespace renderer
}  // namespace krvcore
