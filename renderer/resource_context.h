#pragma once

#include <memory>
#include <string>

namespace platform {
class GLContext;
class GLShareGroup;
}  // namespace platform

namespace krvcore {
namespace renderer {

// Where a GL resource was made: the context current at the time and its share group. A
// resource can be drawn on any context of the same share group, so a drawing path compares
// share groups before it uses a texture or buffer made elsewhere.
class ResourceContext {
 public:
  // The calling thread's current context and its share group (both null when none is current).
  ResourceContext();
  ResourceContext(const ResourceContext&) = default;
  ResourceContext& operator=(const ResourceContext&) = default;

  // Same context.
  bool operator==(const ResourceContext& other) const { return context_ == other.context_; }
  bool HasSameSharegroup(const ResourceContext& other) const {
    return sharegroup_ == other.sharegroup_;
  }

  // "(%p, sharegroup=%p)".
  std::string StringValue() const;

  const std::shared_ptr<platform::GLContext>& context() const { return context_; }
  const std::shared_ptr<platform::GLShareGroup>& sharegroup() const { return sharegroup_; }

 private:
  std::shared_ptr<platform::GLContext> context_;
  std::shared_ptr<platform::GLShareGroup> sharegroup_;
};

}  // namespace renderer
}  // namespace krvcore
