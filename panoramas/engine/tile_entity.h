#pragma once

#include <string>

#include "base/reffed_ptr.h"
#include "renderer/base_entity.h"
#include "renderer/entity.h"

namespace krvcore::kerbline {

// The entity of one loaded panorama tile, which knows its place in the pyramid.
class TileEntity : public krvcore::renderer::Entity {
 public:
  TileEntity(int zoom, int x, int y) : zoom_(zoom), x_(x), y_(y) {}

  int zoom() const { return zoom_; }
  int x() const { return x_; }
  int y() const { return y_; }

  std::string StringValue() const override;

  // Draw order of the panorama passes: coarser levels first (finer tiles are drawn over them),
  // then column and row; equal indices by address; non-null before null.
  static bool RenderComparator(const base::reffed_ptr<krvcore::renderer::BaseEntity>& a,
                               const base::reffed_ptr<krvcore::renderer::BaseEntity>& b);
  bool operator<(const TileEntity& other) const;

 protected:
  ~TileEntity() override = default;

 private:
  int zoom_;
  int x_;
  int y_;
};

}  // namespace krvcore::kerbline
