/*
 * Checks ResourceContext against real contexts. Two contexts share the pool's system share group
 * and a third gets its own. Each is made current in turn so that a ResourceContext can capture it.
 */
#include "renderer/resource_context.h"

#include <doctest/doctest.h>

#include <cstdio>

#include "platform/gl/gl_context.h"
#include "renderer/gl_context_pool.h"
#include "renderer/ios_gl_context.h"

using krvcore::renderer::GLContextPool;
using krvcore::renderer::ResourceContext;

TEST_CASE("Resource contexts tell contexts and share groups apart") {
  auto group = GLContextPool::GetGLContextPool()->GetSystemSharegroup();
  auto first = KRVIOSGLContext::initWithAPISharegroup(kKRVRenderingAPIOpenGLES2, group);
  auto second = KRVIOSGLContext::initWithAPISharegroup(kKRVRenderingAPIOpenGLES2, group);
  auto stranger = KRVIOSGLContext::initWithAPI(kKRVRenderingAPIOpenGLES2);
  REQUIRE(first != nullptr);
  REQUIRE(second != nullptr);
  REQUIRE(stranger != nullptr);

  // This is taken before any context is made current here, so both pointers are null and the test
  // expects %p to print them as "(nil)".
  const ResourceContext none;
  CHECK(none.context() == nullptr);
  CHECK(none.StringValue() == "((nil), sharegroup=(nil))");

  REQUIRE(KRVIOSGLContext::setCurrentContext(first));
  const ResourceContext onFirst;
  REQUIRE(KRVIOSGLContext::setCurrentContext(second));
  const ResourceContext onSecond;
  REQUIRE(KRVIOSGLContext::setCurrentContext(stranger));
  const ResourceContext onStranger;
  // Clearing the current context keeps later tests from starting with stranger current; the
  // captured contexts still hold their shared_ptrs.
  KRVIOSGLContext::setCurrentContext(nullptr);

  CHECK(onFirst.sharegroup() == group);
  CHECK_FALSE(onFirst == onSecond);
  CHECK(onFirst.HasSameSharegroup(onSecond));
  CHECK_FALSE(onFirst.HasSameSharegroup(onStranger));
  // A null share group differs from every real one, so a context captured with nothing current
  // never matches.
  CHECK_FALSE(onFirst.HasSameSharegroup(none));

  // Copying and assigning carry both pointers, so the copy compares equal to its source and keeps
  // its share group.
  ResourceContext copy = onStranger;
  CHECK(copy == onStranger);
  copy = onFirst;
  CHECK(copy == onFirst);
  CHECK(copy.HasSameSharegroup(onSecond));
  char expected[64];
  std::snprintf(expected, sizeof expected, "(%p, sharegroup=%p)",
                static_cast<const void*>(first.get()), static_cast<const void*>(group.get()));
  CHECK(copy.StringValue() == expected);
}
