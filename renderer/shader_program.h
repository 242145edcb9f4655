#pragma once

#include <cstdint>
#include <string>

#include "model/matrix4f.h"
#include "renderer/resource.h"

namespace krvcore {
namespace renderer {

// A compiled and linked GLSL program and the uniform values last sent to it, so that entities
// sharing a program and a value send nothing to GL. Built at first use, on the drawing thread,
// with a context current; deleted at the last release.
class ShaderProgram : public Resource {
 public:
  // Attribute locations bound before linking; the vertex layouts use the same numbers.
  static constexpr uint32_t kPositionAttribute = 0;
  static constexpr uint32_t kNormalAttribute = 1;
  static constexpr uint32_t kColorAttribute = 2;
  static constexpr uint32_t kTextureCoordAttribute = 4;

  // The name only labels the call site: programs are found through their states' cache keys.
  ShaderProgram(const std::string& name, std::string vertex_source, std::string fragment_source);
  explicit ShaderProgram(const std::string& name);

  void SetShaderSources(std::string vertex_source, std::string fragment_source);

  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;

  // Looks up the uniforms after linking; subclasses call the base first.
  virtual void BindUniforms(uint32_t program);
  // Binds the attribute locations before linking; subclasses call the base first.
  virtual void BindAttributes(uint32_t program);

  int32_t GetUniformLocation(uint32_t program, const char* name);
  void SetMVPMatrix(const math::Matrix4f& m);

  uint32_t program() const { return program_; }
  const std::string& vertex_source() const { return vertex_source_; }
  const std::string& fragment_source() const { return fragment_source_; }

  // Compiles one stage; 0 (reported, nothing left behind) when it fails.
  static uint32_t LoadShader(uint32_t type, const std::string& source);

 protected:
  ~ShaderProgram() override;

  // Compiles and links both stages; 0 (reported, nothing left behind) when either fails.
  uint32_t CreateProgram(const std::string& vertex_source, const std::string& fragment_source);

 private:
  std::string vertex_source_;
  std::string fragment_source_;
  uint32_t program_ = 0;
  int32_t mvp_location_ = -1;
  math::Matrix4f mvp_value_;
  bool mvp_stale_ = true;
};

}  // namespace renderer
}  // namespace krvcore
