#pragma once

#include <vector>

#include "base/engine_mutex.h"
#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/texture_atlases_context.h"
#include "model/matrix4f.h"
#include "model/vector2f.h"
#include "panoramas/engine/arrow_overlay_entity_group.h"
#include "panoramas/engine/camera.h"
#include "panoramas/engine/kerbline_link.h"
#include "panoramas/engine/markers_overlay_entity_group.h"
#include "panoramas/engine/text_overlay.h"
#include "renderer/model_renderer_value.h"
#include "renderer/vertex_data.h"

namespace krvcore::kerbline {

// What a scene draws in front of its imagery: one chevron arrow with a drop shadow per link,
// the links' road names and the scene's markers. It answers which link lies in a heading, which
// arrow was tapped and which marker was tapped; it fades as a whole and can hide arrows and names
// apart. Main thread, except ApplyLinkAlpha, which also runs in the frame step.
class Overlay : public base::ReferenceCounted {
 public:
  // 25°: how far a heading may lie from a link for the link to count.
  static constexpr float kMaxCloseAngle = 0.43633232f;
  static constexpr char kHideArrowsName[] = "KBN::hidearrows";
  static constexpr char kHideNamesName[] = "KBN::hidenames";

  struct OnScreenLink {
    base::reffed_ptr<ArrowOverlayEntityGroup> arrow;
    base::reffed_ptr<TextOverlay> name;  // null for a link without a label
    KerblineLink link;
  };

  Overlay(const base::reffed_ptr<Camera>& camera,
          const base::reffed_ptr<krvcore::vector::TextureAtlasesContext>& context, bool visible);

  // Links must be added before the overlay is attached; later ones would not reach the renderer.
  void AddLink(const KerblineLink& link);
  void AddEntitiesToRenderer(krvcore::renderer::EntityRenderer* renderer);
  void RemoveEntitiesFromRenderer(krvcore::renderer::EntityRenderer* renderer);
  void SetAlpha(float alpha);
  void set_hide_arrows(bool hide);
  void set_hide_names(bool hide);

  // The link nearest to a world yaw within kMaxCloseAngle (the earlier on a tie); false while
  // arrows are hidden.
  bool GetLinkForYaw(float worldYaw, KerblineLink* out) const;
  // The link whose arrow, projected and widened by the slop (points), holds the tap and whose
  // centre lies nearest to it; false while arrows are hidden.
  bool GetLinkForTap(math::Vector2f tap, math::Vector2f viewSize,
                     const math::Matrix4f& viewProjection, float slop, KerblineLink* out);
  // Of the markers whose widened boxes hold the tap, the nearest to the panorama.
  bool GetMarkerForTap(math::Vector2f tap, math::Vector2f viewSize,
                       const math::Matrix4f& viewProjection, float slop,
                       long long* outEntityID) const;
  void UpdateMarker(const base::reffed_ptr<KerblineSceneMarker>& marker);
  void RemoveMarker(long long entityID);

  // Gives every arrow and name its opacity from the render-side hide values.
  void ApplyLinkAlpha();

  const std::vector<KerblineLink>& links() const { return links_; }
  float alpha() const { return opacity_; }
  const base::reffed_ptr<MarkersOverlayEntityGroup>& markers_group() const {
    return markersGroup_;
  }
  // A copy taken under the lock.
  std::vector<OnScreenLink> on_screen_links();
  std::vector<base::reffed_ptr<OverlayEntityGroup>> groups();
  bool hide_arrows() const { return hideArrows_->model_value(); }
  bool hide_names() const { return hideNames_->model_value(); }
  krvcore::renderer::EntityRenderer* renderer() const { return renderer_; }

 protected:
  ~Overlay() override;

 private:
  void PostHideValue(krvcore::vector::ModelRendererValue<bool>* value);

  base::reffed_ptr<krvcore::renderer::VertexData> arrowMesh_;
  std::vector<KerblineLink> links_;
  std::vector<base::reffed_ptr<OverlayEntityGroup>> groups_;
  std::vector<OnScreenLink> onScreenLinks_;
  base::reffed_ptr<MarkersOverlayEntityGroup> markersGroup_;
  float opacity_;
  base::reffed_ptr<krvcore::vector::ModelRendererValue<bool>> hideArrows_;
  base::reffed_ptr<krvcore::vector::ModelRendererValue<bool>> hideNames_;
  base::KRVx_Mutex lock_;
  base::reffed_ptr<krvcore::vector::TextureAtlasesContext> context_;
  krvcore::renderer::EntityRenderer* renderer_ = nullptr;
};

}  // namespace krvcore::kerbline
