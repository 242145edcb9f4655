#pragma once

#include <memory>
#include <string>

#include "panoramas/engine/camera_position.h"
#include "platform/animation/animation.h"
#include "renderer/eagl_layer.h"

class KRVKerblineView;

// The panorama GL view's layer. Its four animatable keys (the panorama layer's key names, angles
// in radians here) hold the camera, so Core Animation style animations and gestures both move
// it; whenever one of them changes or animates the layer displays, which hands the presented
// camera to the view. Defaults: field of view π/2, zoom 1, heading and pitch 0.
class KRVKerblineLayer : public KRVEAGLLayer {
 public:
  KRVKerblineLayer() = default;

  std::shared_ptr<platform::Layer> makePresentationCopy() const override;
  bool needsDisplayForKey(const std::string& key) const override;
  platform::Value defaultValueForKey(const std::string& key) const override;
  std::shared_ptr<platform::Animation> actionForKey(const std::string& key) override;
  // A heading animation turns the shorter way; any camera animation ends the gesture in progress.
  void addAnimation(const std::shared_ptr<platform::Animation>& animation,
                    const std::string& key) override;
  void display() override;

  // The heading wrapped into [0, 2π), clamped by the position, the vertical field of view fitted
  // to the view's bounds.
  krvcore::kerbline::CameraPosition cameraPosition() const;
  void setCameraPosition(const krvcore::kerbline::CameraPosition& position);

  std::shared_ptr<KRVKerblineView> view() const { return view_.lock(); }
  void setView(std::weak_ptr<KRVKerblineView> view) { view_ = std::move(view); }

  // The camera a layer's values stand for (the model's or a presentation copy's), fitted to a
  // view of the given size.
  static krvcore::kerbline::CameraPosition PositionOfLayer(const platform::Layer& layer,
                                                           float width, float height);
  static bool IsCameraKey(const std::string& key);

 private:
  std::weak_ptr<KRVKerblineView> view_;
};
