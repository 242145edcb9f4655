#include "platform/gl/gl_extensions.h"

#include <doctest/doctest.h>

#include <cstring>

#include "platform/gl/gl_test_support.h"

namespace platform {
namespace {

using testing::ScopedCurrentContext;

int gMarker = 0;

// Answers an address for every name except glUnmapBufferOES, like a driver that lists an
// extension it only half provides.
void* PartialLookup(const char* name) {
  return std::strcmp(name, "glUnmapBufferOES") == 0 ? nullptr : &gMarker;
}

TEST_CASE("gl extensions answer whole tokens and keep pointers only for listed extensions") {
  GLExtensions extensions("GL_OES_mapbuffer GL_OES_vertex_array_object_extra GL_EXT_discard",
                          PartialLookup);
  CHECK(extensions.isSupported("GL_OES_mapbuffer"));
  CHECK_FALSE(extensions.isSupported("GL_OES_map"));
  CHECK_FALSE(extensions.isSupported("GL_OES_vertex_array_object"));
  CHECK_FALSE(extensions.isSupported(""));
  // Listed, but one entry point has no address: the extension counts as absent.
  CHECK((extensions.glMapBufferOES != nullptr));
  CHECK_FALSE(extensions.hasMapBuffer());
  // Not listed (only a longer name and a prefix are): no pointers despite the lookup.
  CHECK((extensions.glGenVertexArraysOES == nullptr));
  CHECK_FALSE(extensions.hasVertexArrayObject());
  CHECK((extensions.glDiscardFramebufferEXT == nullptr));
  CHECK_FALSE(extensions.hasDiscardFramebuffer());
  CHECK_FALSE(extensions.hasDebug());
}

TEST_CASE("gl extensions of the driver work on a current context") {
  const GLExtensions& extensions = GLExtensions::Shared();
  CHECK(&extensions == &GLExtensions::Shared());
  // The probe leaves this thread without a current context when it had none.
  CHECK(GLContext::current() == nullptr);
  REQUIRE(extensions.hasVertexArrayObject());
  REQUIRE(extensions.hasMapBuffer());
  REQUIRE(extensions.hasDiscardFramebuffer());
  CHECK(extensions.hasDebug());
  CHECK(extensions.hasPackedDepthStencil());

  ScopedCurrentContext scope;
  SUBCASE("vertex array objects") {
    GLuint array = 0;
    extensions.glGenVertexArraysOES(1, &array);
    extensions.glBindVertexArrayOES(array);
    CHECK(extensions.glIsVertexArrayOES(array) == GL_TRUE);
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING_OES, &bound);
    CHECK(static_cast<GLuint>(bound) == array);
    extensions.glBindVertexArrayOES(0);
    extensions.glDeleteVertexArraysOES(1, &array);
    CHECK(extensions.glIsVertexArrayOES(array) == GL_FALSE);
  }
  SUBCASE("buffer mapping hands out a writable pointer") {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    void* mapped = extensions.glMapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    REQUIRE(mapped != nullptr);
    void* pointer = nullptr;
    extensions.glGetBufferPointervOES(GL_ARRAY_BUFFER, GL_BUFFER_MAP_POINTER_OES, &pointer);
    CHECK(pointer == mapped);
    std::memset(mapped, 0x5A, 16);
    CHECK(extensions.glUnmapBufferOES(GL_ARRAY_BUFFER) == GL_TRUE);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    CHECK(size == 16);
    glDeleteBuffers(1, &buffer);
  }
  SUBCASE("discarding the attachments of a framebuffer") {
    testing::ScopedTextureFramebuffer target(2, 2);
    const GLenum attachments[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    extensions.glDiscardFramebufferEXT(GL_FRAMEBUFFER, 2, attachments);
  }
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace
}  // namespace platform
