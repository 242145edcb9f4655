/*
 * Builds every per-view GL resource in the constructor with the view's context current, and in the
 * destructor posts the release of the two unit quads to the rendering thread. MakeQuad wraps a
 * float array in a vertex buffer and a triangle-strip vertex array; each vertex is
 * floats_per_vertex floats, laid out in the order of the attribute list. The two quad builders are
 * static, so quads can also be made without an instance.
 */
#include "vector/vector_map_resources.h"

#include <utility>
#include <vector>

#include "platform/gl/gles.h"
#include "renderer/gl_scoped_context.h"

using krvcore::base::MakeReffed;
using krvcore::renderer::VBOWithAttributes;
using krvcore::renderer::VertexArrayObject;

namespace {

// A static buffer drawn as one triangle strip, taken into use at once so that its GL buffer
// belongs to the current context.
krvcore::base::reffed_ptr<VertexArrayObject> MakeQuad(const std::vector<float>& vertices,
                                                      const krvcore::renderer::VertexAttribute* attributes,
                                                      size_t attribute_count, size_t floats_per_vertex,
                                                      const char* name) {
  // The vertex count is the float count divided by floats_per_vertex, and the stride is that many
  // floats in bytes. For example, the textured quad has 20 floats at 5 per vertex, which gives 4
  // vertices with a 20-byte stride.
  auto buffer = MakeReffed<VBOWithAttributes>(vertices.data(), vertices.size() / floats_per_vertex,
                                              GL_STATIC_DRAW, name, attributes, attribute_count,
                                              floats_per_vertex * sizeof(float));
  auto quad = MakeReffed<VertexArrayObject>(
      krvcore::base::reffed_ptr<VBOWithAttributes>(buffer), GL_TRIANGLE_STRIP);
  // For the view's own quads, the matching UsingUnref is the one the destructor posts.
  quad->UsingRef();
  quad->set_name(name);
  return quad;
}

}  // namespace

KRVVectorMapResources::KRVVectorMapResources(std::shared_ptr<KRVIOSGLContext> context,
                                             std::shared_ptr<platform::RunLoop> renderingThread)
    : renderingThread_(std::move(renderingThread)), context_(std::move(context)) {
  // Keeps the view's context current for the whole constructor, so the quads' buffers, taken into
  // use in MakeQuad, belong to that context.
  krvcore::renderer::GLScopedContext scope(context_);
  using namespace krvcore;
  basicShader_ = KRVNamedResource(MakeReffed<vector::GLBasicShaderState>(),
                       "KRVVectorMapResourceCache Basic Shader");
  basicFadeInShader_ = KRVNamedResource(MakeReffed<vector::GLAlphaShaderState>(),
                             "KRVVectorMapResourceCache Basic FadeIn Shader");
  basicFadeOutShader_ = KRVNamedResource(MakeReffed<vector::GLAlphaShaderState>(),
                              "KRVVectorMapResourceCache Basic FadeOut Shader");
  basic3DShader_ = KRVNamedResource(MakeReffed<renderer::DefaultShaderState>(),
                         "KRVVectorMapResourceCache Basic 3D Shader");
  buildingsAlphaShader_ = KRVNamedResource(MakeReffed<renderer::DefaultAlphaShaderState>(),
                                "KRVVectorMapResourceCache Buildings Alpha Shader");
  buildingsFadingShader_ = KRVNamedResource(MakeReffed<vector::GLBuildingFadingShaderState>(),
                                 "KRVVectorMapResourceCache Buildings Fading Shader");
  buildingsFadingAlphaShader_ = KRVNamedResource(MakeReffed<vector::GLBuildingFadingAlphaShaderState>(),
                                      "KRVVectorMapResourceCache Buildings Fading Alpha Shader");
  directTextureShader_ = KRVNamedResource(MakeReffed<renderer::TextureShaderState>(),
                               "KRVVectorMapResourceCache Direct Texture Shader");
  // The three premultiplied states are built the same way but kept as three distinct objects.
  premultipliedTextureShader_ =
      KRVNamedResource(MakeReffed<renderer::AdjustableTextureShaderState>(true),
            "KRVVectorMapResourceCache Premultiplied Texture Shader");
  premultipliedFadeInTextureShader_ =
      KRVNamedResource(MakeReffed<renderer::AdjustableTextureShaderState>(true),
            "KRVVectorMapResourceCache Premultiplied FadeIn Texture Shader");
  premultipliedFadeOutTextureShader_ =
      KRVNamedResource(MakeReffed<renderer::AdjustableTextureShaderState>(true),
            "KRVVectorMapResourceCache Premultiplied FadeOut Texture Shader");
  stippleTexturePool_ = MakeReffed<vector::KRVStippleTexturePool>(GL_TEXTURE1);
  textureCache_ = std::make_unique<vector::TextureCache>(32, "SharedTextureCache");
  quadVertexData_ = createQuadVertexData();
  quad2DPositionOnlyVertexData_ = createQuad2DPositionOnlyVertexData();
  // Set last; the destructor posts nothing while this is false.
  initialized_ = true;
}

KRVVectorMapResources::Ref<VertexArrayObject> KRVVectorMapResources::createQuadVertexData() {
  // The texture coordinate s is x and t is 1 - y.
  const std::vector<float> vertices = {1, 1, 0, 1, 0, 0, 1, 0, 0, 0,
                                       1, 0, 0, 1, 1, 0, 0, 0, 0, 1};
  // Attributes come in the order position, then texture coordinate, to match the five floats per
  // vertex. The strip runs (1,1), (0,1), (1,0), (0,0) at z 0, so, for example, the corner (0,1)
  // gets s 0 and t 0.
  const krvcore::renderer::VertexAttribute attributes[] = {VBOWithAttributes::FloatPosition3D,
                                                           VBOWithAttributes::TexCoord0};
  return MakeQuad(vertices, attributes, 2, 5, "KRVVectorMapResourceCache QuadVertexData");
}

KRVVectorMapResources::Ref<VertexArrayObject>
KRVVectorMapResources::createQuad2DPositionOnlyVertexData() {
  // The same corner order as the textured quad, with two floats per vertex and no texture
  // coordinates.
  const std::vector<float> vertices = {1, 1, 0, 1, 1, 0, 0, 0};
  const krvcore::renderer::VertexAttribute attributes[] = {VBOWithAttributes::FloatPosition2D};
  return MakeQuad(vertices, attributes, 1, 2,
                  "KRVVectorMapResourceCache Quad2DPositionOnlyVertexData");
}

KRVVectorMapResources::~KRVVectorMapResources() {
  // When no rendering thread was given, no UsingUnref is sent.
  if (!initialized_ || renderingThread_ == nullptr) return;
  // Copies of the shared pointers go into the block, so the context and the quads stay alive after
  // this object is gone, until the block has run on the rendering thread.
  auto context = context_;
  auto quad = quadVertexData_;
  auto quad2D = quad2DPositionOnlyVertexData_;
  renderingThread_->performBlock([context, quad, quad2D]() {
    // The unrefs need the view's context current, because the quads' buffers belong to it.
    krvcore::renderer::GLScopedContext scope(context);
    quad->UsingUnref();
    quad2D->UsingUnref();
  });
}
