#pragma once

#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "renderer/base_entity.h"
#include "renderer/camera_3d.h"
#include "renderer/render_pass.h"

namespace krvcore {
namespace renderer {

class EntityRenderer;

// Holds the entities of one or more passes and draws them through one camera. Owned by the
// renderer it is given to; touched only on the rendering thread.
class RenderBin {
 public:
  explicit RenderBin(PassID pass);
  explicit RenderBin(std::vector<PassID> passes);
  virtual ~RenderBin();
  RenderBin(const RenderBin&) = delete;
  RenderBin& operator=(const RenderBin&) = delete;

  // Takes a use of the new camera; when that fails the old camera stays.
  virtual void SetCamera(const base::reffed_ptr<Camera3D>& camera);
  virtual void Draw(EntityRenderer* renderer) = 0;
  virtual void AddEntity(const base::reffed_ptr<BaseEntity>& entity) = 0;
  virtual void RemoveEntity(const base::reffed_ptr<BaseEntity>& entity) = 0;
  virtual std::string StringValue() const = 0;

  Camera3D* camera() const { return camera_.get(); }
  const std::vector<PassID>& pass_ids() const { return pass_ids_; }
  // "{ kPassOpaque kPassTransparent }"
  std::string pass_id_array_string() const;

 protected:
  // A held entity and whether the bin's use of it succeeded. An entity whose first use failed
  // is kept (it simply has no GL objects), but its removal must not give up a use never taken.
  struct Entry {
    base::reffed_ptr<BaseEntity> entity;
    bool used = false;
  };
  static Entry TakeEntity(const base::reffed_ptr<BaseEntity>& entity);
  static void ReleaseEntity(const Entry& entry);

  // The drawing loop of every bin: passes outside, entities inside, bracketed by the camera.
  template <class Iterator>
  void PerformDraw(Iterator first, Iterator last, EntityRenderer* renderer, bool bracket);
  // Draws an entity of a pass, or adds it to the renderer's run of sprites, drawn by EndPass at
  // the latest.
  void DrawEntity(BaseEntity* entity, EntityRenderer* renderer, PassID pass);
  void EndPass(EntityRenderer* renderer, PassID pass);

 private:
  base::reffed_ptr<Camera3D> camera_;
  const std::vector<PassID> pass_ids_;
};

template <class Iterator>
void RenderBin::PerformDraw(Iterator first, Iterator last, EntityRenderer* renderer, bool bracket) {
  if (bracket) {
    if (!camera_) return;
    camera_->PreDraw(renderer, this);
  }
  for (PassID pass : pass_ids_) {
    for (Iterator it = first; it != last; ++it) {
      BaseEntity* entity = it->entity.get();
      if (entity->ShouldDraw(pass)) DrawEntity(entity, renderer, pass);
    }
    EndPass(renderer, pass);
  }
  if (bracket) camera_->PostDraw(renderer, this);
}

}  // namespace renderer
}  // namespace krvcore
