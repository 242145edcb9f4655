/*
 * Exercises the per-context GL state cache on a live context. The cases check that the cache
 * follows whichever context is current, and that texture and buffer binds are dropped or reissued
 * as the cache dictates. They check that deleted names go to the process-wide pools and come back
 * before GL makes new ones, and that RecoverResources empties the pools and invalidates cached
 * shared bindings. Cases that leave names in a pool end with RecoverResources, so the next case
 * starts with empty pools.
 */
#include "renderer/gl_state.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <string>

#include "platform/gl/gl_extensions.h"
#include "renderer/gl_commands.h"
#include "renderer/gl_render_test_support.h"

using krvcore::renderer::GLCommands;
using krvcore::renderer::GLState;
using renderer_gl_test::ScopedKRVContext;

TEST_CASE("GL state cache follows the current context") {
  ScopedKRVContext scope;
  CHECK(GLState::Current() == scope.state());
  CHECK(GLCommands::Current() == scope.state());
  // Clearing the context must clear both views, since the frame loop reaches the cache only
  // through GLCommands.
  KRVIOSGLContext::setCurrentContext(nullptr);
  CHECK(GLState::Current() == nullptr);
  CHECK(GLCommands::Current() == nullptr);
  REQUIRE(KRVIOSGLContext::setCurrentContext(scope.context()));
  CHECK(GLState::Current() == scope.state());
}

TEST_CASE("GL state texture bindings") {
  ScopedKRVContext scope;
  GLState* gl = scope.state();
  GLuint names[2];
  glGenTextures(2, names);
  gl->ActiveTexture(GL_TEXTURE0);

  // GL still reports names[0] after BindTexture(0), so zero is not sent. The direct bind then
  // replaces it behind the cache, and names[0] reaching GL again shows that zero dropped the
  // cached entry.
  SUBCASE("binding 0 leaves GL alone and the next bind is issued again") {
    gl->BindTexture(names[0]);
    gl->BindTexture(0);
    CHECK(gl->GetBoundTexture(GL_TEXTURE_2D) == names[0]);
    glBindTexture(GL_TEXTURE_2D, names[1]);
    gl->BindTexture(names[0]);
    CHECK(gl->GetBoundTexture(GL_TEXTURE_2D) == names[0]);
  }
  // The direct glBindTexture is invisible to the cache, so the second request matches the cached
  // names[0] and GL keeps names[1].
  SUBCASE("a repeated bind is dropped") {
    gl->BindTexture(names[0]);
    glBindTexture(GL_TEXTURE_2D, names[1]);
    gl->BindTexture(names[0]);
    CHECK(gl->GetBoundTexture(GL_TEXTURE_2D) == names[1]);
  }
  // Only the calling thread's cache is edited: units 0 and 3 lose names[0], unit 1 keeps names[1],
  // and the other context still caches names[0].
  SUBCASE("deleting clears every unit holding the name, on this context only") {
    auto other = KRVIOSGLContext::initWithAPI(kKRVRenderingAPIOpenGLES2);
    REQUIRE(KRVIOSGLContext::setCurrentContext(other));
    other->glState()->ActiveTexture(GL_TEXTURE0);
    other->glState()->BindTexture(names[0]);
    REQUIRE(KRVIOSGLContext::setCurrentContext(scope.context()));
    gl->BindTexture(names[0]);
    gl->ActiveTexture(GL_TEXTURE3);
    gl->BindTexture(names[0]);
    gl->ActiveTexture(GL_TEXTURE1);
    gl->BindTexture(names[1]);
    GLState::DeleteTextures(1, &names[0]);
    CHECK(gl->texture_binding(0) == 0);
    CHECK(gl->texture_binding(3) == 0);
    CHECK(gl->texture_binding(1) == names[1]);
    CHECK(other->glState()->texture_binding(0) == names[0]);
    // The deleted name now sits in the texture pool; recovering empties it for later cases.
    GLState::RecoverResources();
  }
  // Each subcase, including the one that switched contexts, must leave this thread's state
  // current.
  CHECK(GLState::Current() == gl);
}

TEST_CASE("GL state recycles names until resources are recovered") {
  ScopedKRVContext scope;
  GLState* gl = scope.state();
  GLState::RecoverResources();
  REQUIRE(GLState::RecycledTextureCount() == 0);
  // Borrowing a pool context for the recovery must hand this thread back its own state.
  CHECK(GLState::Current() == gl);

  GLuint made[2];
  // The two names return to the pool in order, so the next request of three takes both back as
  // they were stored and asks GL for only the third.
  GLState::GenTextures(2, made);
  GLState::DeleteTextures(2, made);
  GLuint names[3] = {};
  GLState::GenTextures(3, names);
  CHECK(names[0] == made[0]);
  CHECK(names[1] == made[1]);
  CHECK(names[2] != 0);
  CHECK(names[2] != made[0]);
  CHECK(names[2] != made[1]);
  CHECK(GLState::RecycledTextureCount() == 0);

  GLuint buffers[2];
  GLState::GenBuffers(2, buffers);
  gl->BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  // The second name becomes a buffer object; GL is left with nothing bound behind the cache.
  glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  REQUIRE(glIsBuffer(buffers[1]) == GL_TRUE);
  // Only buffers[1] goes to the pool; the cached binding of buffers[0] is untouched.
  GLState::DeleteBuffers(1, &buffers[1]);
  GLState::RecoverResources();
  CHECK(glIsBuffer(buffers[1]) == GL_FALSE);
  // The recovery moved the generation on, so the cached binding no longer counts.
  gl->BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  // The direct unbind left GL at zero, so reading buffers[0] back proves the bind was issued, not
  // dropped.
  GLint bound = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
  CHECK(static_cast<GLuint>(bound) == buffers[0]);

  GLState::DeleteTextures(3, names);
  GLState::DeleteBuffers(1, &buffers[0]);
  GLState::RecoverResources();
}

// With no context of ours current, deleting cannot touch any cache; the names are counted into the
// pools (two textures, one buffer) and recovery removes them.
TEST_CASE("GL state deleting names without a current state only recycles them") {
  GLState::RecoverResources();
  REQUIRE(GLState::Current() == nullptr);
  const GLuint names[2] = {1001, 1002};
  GLState::DeleteTextures(2, names);
  GLState::DeleteBuffers(1, names);
  CHECK(GLState::RecycledTextureCount() == 2);
  CHECK(GLState::RecycledBufferCount() == 1);
  GLState::RecoverResources();
  CHECK(GLState::RecycledTextureCount() == 0);
}

// The viewport starts stale, so a request equal to the zero default still reaches GL and
// overwrites the direct 1,2,3,4.
TEST_CASE("GL state first viewport and capabilities reach GL") {
  ScopedKRVContext scope;
  GLState* gl = scope.state();
  glViewport(1, 2, 3, 4);
  gl->Viewport(0, 0, 0, 0);
  GLint viewport[4] = {-1, -1, -1, -1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  CHECK(viewport[2] == 0);
  gl->EnableBlend();
  CHECK(glIsEnabled(GL_BLEND) == GL_TRUE);
  gl->SetCapabilityEnabled(GL_BLEND, false);
  CHECK(glIsEnabled(GL_BLEND) == GL_FALSE);
  // After Reset the cached disabled blend is stale, so DisableBlend reaches GL despite the direct
  // glEnable.
  gl->Reset();
  glEnable(GL_BLEND);
  gl->DisableBlend();
  CHECK(glIsEnabled(GL_BLEND) == GL_FALSE);
}

// The probe borrows a pool context and leaves this thread without a state. The first extension has
// more than three characters, so dropping its last one gives a proper prefix, which must not match
// because only whole tokens count.
TEST_CASE("GL state capabilities and whole-token extensions") {
  CHECK(GLState::GetMaxTextureSize() >= 64);
  CHECK(GLState::GetMaxLineWidth() >= 1.0f);
  CHECK(GLState::Current() == nullptr);
  const std::string all = platform::GLExtensions::Shared().extensionsString();
  const std::string first = all.substr(0, all.find(' '));
  REQUIRE(first.size() > 3);
  CHECK(GLState::ExtensionSupported(first));
  CHECK_FALSE(GLState::ExtensionSupported(first.substr(0, first.size() - 1)));
  CHECK_FALSE(GLState::ExtensionSupported(""));
}
