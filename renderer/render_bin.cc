#include "renderer/render_bin.h"

#include <utility>

namespace krvcore {
namespace renderer {

RenderBin::RenderBin(PassID pass) : pass_ids_{pass} {}

RenderBin::RenderBin(std::vector<PassID> passes) : pass_ids_(std::move(passes)) {}

RenderBin::~RenderBin() {
  if (camera_) camera_->UsingUnref();
}

void RenderBin::SetCamera(const base::reffed_ptr<Camera3D>& camera) {
  if (camera == camera_) return;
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
  text += '}';
  return text;
}

RenderBin::Entry RenderBin::TakeEntity(const base::reffed_ptr<BaseEntity>& entity) {
  return Entry{entity, entity->UsingRef()};
}

void RenderBin::ReleaseEntity(const Entry& entry) {
  if (entry.used) entry.entity->UsingUnref();
}

}  // namespace renderer
}  // namespace krvcore
