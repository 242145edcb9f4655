// The object-name side of GLState: the process-wide recycled texture and buffer names, the
// per-context objects, the program cache and the capability probe.

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/internal_report.h"
#include "platform/gl/gl_extensions.h"
#include "platform/gl/gles.h"
#include "renderer/gl_context_pool.h"
#include "renderer/gl_state.h"
#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace renderer {

std::atomic<uint64_t> GLState::s_shared_state_value{1};

namespace {

// Held only while names are copied in or out; GL calls stay outside.
class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire))
      flag_.wait(true, std::memory_order_relaxed);
  }
  void unlock() {
    flag_.clear(std::memory_order_release);
    flag_.notify_one();
  }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct NamePool {
  SpinLock lock;
  std::vector<uint32_t> names;
};

// Never destroyed, like the capabilities below: threads that build tiles or release resources
// may still take and give back names while the process exits.
NamePool& TexturePool() {
  static NamePool& pool = *new NamePool;
  return pool;
}
NamePool& BufferPool() {
  static NamePool& pool = *new NamePool;
  return pool;
}

// Fills names from the end of the pool (most recently returned first, in stored order) and
// answers how many it took.
int32_t TakeRecycled(NamePool& pool, int32_t n, uint32_t* names) {
  std::lock_guard<SpinLock> hold(pool.lock);
  const int32_t k = std::min<int32_t>(n, static_cast<int32_t>(pool.names.size()));
  std::copy(pool.names.end() - k, pool.names.end(), names);
  pool.names.resize(pool.names.size() - k);
  return k;
}

void GiveBack(NamePool& pool, int32_t n, const uint32_t* names) {
  std::lock_guard<SpinLock> hold(pool.lock);
  pool.names.insert(pool.names.end(), names, names + n);
}

std::vector<uint32_t> TakeAll(NamePool& pool) {
  std::lock_guard<SpinLock> hold(pool.lock);
  return std::exchange(pool.names, {});
}

bool Contains(int32_t n, const uint32_t* names, uint32_t name) {
  return std::find(names, names + n, name) != names + n;
}

struct Capabilities {
  int32_t max_texture_size = 0;
  float max_line_width = 1.0f;
  std::string extensions;
};
Capabilities& SharedCapabilities() {
  static Capabilities& capabilities = *new Capabilities;
  return capabilities;
}

}  // namespace

void GLState::GenTextures(int32_t n, uint32_t* names) {
  if (n <= 0) return;
  const int32_t k = TakeRecycled(TexturePool(), n, names);
  if (n - k >= 1) glGenTextures(n - k, names + k);
}

void GLState::GenBuffers(int32_t n, uint32_t* names) {
  if (n <= 0) return;
  const int32_t k = TakeRecycled(BufferPool(), n, names);
  if (n - k >= 1) glGenBuffers(n - k, names + k);
}

void GLState::ForgetTextureBindings(int32_t n, const uint32_t* names) {
  GLState* state = Current();
  if (state == nullptr) return;
  for (uint32_t& binding : state->texture_bindings_) {
    if (Contains(n, names, binding)) binding = 0;
  }
}

void GLState::ForgetBufferBindings(int32_t n, const uint32_t* names) {
  GLState* state = Current();
  if (state == nullptr) return;
  if (Contains(n, names, state->array_buffer_binding_)) state->array_buffer_binding_ = 0;
  if (Contains(n, names, state->element_array_buffer_binding_)) {
    state->element_array_buffer_binding_ = 0;
  }
}

// Without a current state (a thread with no context of ours) only the names are recycled:
// another thread's cache must never be edited from here.
void GLState::DeleteTextures(int32_t n, const uint32_t* names) {
  if (n <= 0) return;
  ForgetTextureBindings(n, names);
  GiveBack(TexturePool(), n, names);
}

void GLState::DeleteBuffers(int32_t n, const uint32_t* names) {
  if (n <= 0) return;
  ForgetBufferBindings(n, names);
  GiveBack(BufferPool(), n, names);
}

size_t GLState::RecycledTextureCount() {
  std::lock_guard<SpinLock> hold(TexturePool().lock);
  return TexturePool().names.size();
}

size_t GLState::RecycledBufferCount() {
  std::lock_guard<SpinLock> hold(BufferPool().lock);
  return BufferPool().names.size();
}

void GLState::GenFramebuffers(int32_t n, uint32_t* names) { glGenFramebuffers(n, names); }
void GLState::GenRenderbuffers(int32_t n, uint32_t* names) { glGenRenderbuffers(n, names); }

void GLState::GenVertexArrays(int32_t n, uint32_t* names) {
  const platform::GLExtensions& extensions = platform::GLExtensions::Shared();
  if (!extensions.hasVertexArrayObject()) {
    KRV_REPORT_ERROR_INTERNAL("Vertex array objects are not available");
    std::fill(names, names + std::max(n, 0), 0u);
    return;
  }
  extensions.glGenVertexArraysOES(n, names);
}

void GLState::DeleteFramebuffers(int32_t n, const uint32_t* names) {
  glDeleteFramebuffers(n, names);
  framebuffer_binding_stale_ = true;
}

void GLState::DeleteRenderbuffers(int32_t n, const uint32_t* names) {
  if (n > 0 && Contains(n, names, renderbuffer_binding_)) renderbuffer_binding_stale_ = true;
  glDeleteRenderbuffers(n, names);
}

void GLState::DeleteVertexArrays(int32_t n, const uint32_t* names) {
  if (n > 0 && Contains(n, names, vertex_array_binding_)) vertex_array_binding_stale_ = true;
  const platform::GLExtensions& extensions = platform::GLExtensions::Shared();
  if (extensions.hasVertexArrayObject()) extensions.glDeleteVertexArraysOES(n, names);
}

void GLState::TexParameteri(uint32_t pname, int32_t value) {
  glTexParameteri(GL_TEXTURE_2D, pname, value);
}

uint32_t GLState::GetBoundTexture(uint32_t target) {
  GLint bound = 0;
  if (target == GL_TEXTURE_2D) {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  } else if (target == GL_TEXTURE_CUBE_MAP) {
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
  } else {
    KRV_REPORT_ERROR_INTERNAL("Invalid target %d received", static_cast<int>(target));
    return 0;
  }
  return static_cast<uint32_t>(bound);
}

void GLState::ResetSharedStateIfRequired() {
  const uint64_t generation = s_shared_state_value.load(std::memory_order_acquire);
  if (generation_seen_ == generation) return;
  array_buffer_binding_ = 0;
  element_array_buffer_binding_ = 0;
  std::fill(std::begin(texture_bindings_), std::end(texture_bindings_), 0u);
  generation_seen_ = generation;
}

ShaderProgram* GLState::GetShaderProgram(ShaderState* state) {
  const std::string key = state->ProgramName();
  auto found = program_cache_.find(key);
  if (found != program_cache_.end()) return found->second.program.get();
  base::reffed_ptr<ShaderProgram> program = state->InstantiateProgram();
  if (!program) return nullptr;
  // The cache holds one use for as long as this context's state lives; the first use builds it.
  // A program that fails to build is still cached, so the failure is reported once per context
  // rather than at every draw.
  const bool in_use = program->UsingRef();
  ShaderProgram* result = program.get();
  program_cache_.emplace(key, CachedProgram{std::move(program), in_use});
  return result;
}

void GLState::RecoverResources() {
  s_shared_state_value.fetch_add(1, std::memory_order_acq_rel);
  const std::vector<uint32_t> textures = TakeAll(TexturePool());
  const std::vector<uint32_t> buffers = TakeAll(BufferPool());
  GLScopedContextFromPool scope;
  if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  if (!buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
}

void GLState::InitializeCapabilities() {
  static std::once_flag once;
  std::call_once(once, [] {
    GLScopedContextFromPool scope;
    Capabilities& capabilities = SharedCapabilities();
    GLint max_texture_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size);
    capabilities.max_texture_size = max_texture_size;
    GLfloat line_range[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, line_range);
    capabilities.max_line_width = line_range[1];
    const GLubyte* extensions = glGetString(GL_EXTENSIONS);
    if (extensions != nullptr) capabilities.extensions = reinterpret_cast<const char*>(extensions);
  });
}

int32_t GLState::GetMaxTextureSize() {
  InitializeCapabilities();
  return SharedCapabilities().max_texture_size;
}

float GLState::GetMaxLineWidth() {
  InitializeCapabilities();
  return SharedCapabilities().max_line_width;
}

bool GLState::ExtensionSupported(const std::string& name) {
  // An empty name would match the empty token after a trailing space.
  if (name.empty()) return false;
  InitializeCapabilities();
  const std::string& all = SharedCapabilities().extensions;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(' ', start);
    if (end == std::string::npos) end = all.size();
    if (end - start == name.size() && all.compare(start, end - start, name) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace renderer
}  // namespace krvcore
