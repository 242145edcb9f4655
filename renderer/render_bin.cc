/*
 * Gives every bin a camera whose use is held while it is set, a pass list, and the per-entity step
 * of drawing through the renderer's sprite batch, plus the bookkeeping of entity uses.
 */
#include "renderer/render_bin.h"

#include <utility>

#include "renderer/entity.h"
#include "renderer/entity_renderer.h"

namespace krvcore {
namespace renderer {

RenderBin::RenderBin(PassID pass) : pass_ids_{pass} {}

RenderBin::RenderBin(std::vector<PassID> passes) : pass_ids_(std::move(passes)) {}

RenderBin::~RenderBin() {
  if (camera_) camera_->UsingUnref();
}

void RenderBin::SetCamera(const base::reffed_ptr<Camera3D>& camera) {
  if (camera == camera_) return;
  // Taking the new use before releasing the old one is what lets a failure return with the old
  // camera still held.
  if (camera && !camera->UsingRef()) return;
  if (camera_) camera_->UsingUnref();
  camera_ = camera;
}

std::string RenderBin::pass_id_array_string() const {
  std::string text = "{ ";
  for (PassID pass : pass_ids_) {
    text += pass;
    text += ' ';
  }
  // An empty pass list gives "{ }".
  text += '}';
  return text;
}

void RenderBin::DrawEntity(BaseEntity* entity, EntityRenderer* renderer, PassID pass) {
  SpriteBatch& batch = renderer->sprite_batch();
  Entity* concrete = entity->AsEntity();
  if (concrete != nullptr && batch.Add(renderer, concrete, this, pass)) return;
  // Anything the batch refuses first flushes the sprites already queued, so they are drawn before
  // this entity and the order is kept.
  batch.Flush(renderer, this, pass);
  entity->Draw(renderer, this, pass);
}

void RenderBin::EndPass(EntityRenderer* renderer, PassID pass) {
  renderer->sprite_batch().Flush(renderer, this, pass);
}

RenderBin::Entry RenderBin::TakeEntity(const base::reffed_ptr<BaseEntity>& entity) {
  return Entry{entity, entity->UsingRef()};
}

void RenderBin::ReleaseEntity(const Entry& entry) {
  if (entry.used) entry.entity->UsingUnref();
}

}  // namespace renderer
}  // namespace krvcore
