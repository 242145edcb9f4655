#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/animation/animation.h"
#include "platform/foundation/value.h"
#include "platform/graphics/affine_transform.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/shape_path.h"

namespace platform {

class BitmapContext;
class Image;
class Layer;
class TransactionCompletion;

// Names of the layer's own animatable keys. Geometry is stored as arrays of numbers (a point as
// [x, y], a rectangle as [x, y, width, height], a colour as [r, g, b, a]) so that animations
// interpolate it like any other value.
inline constexpr const char kLayerBoundsKey[] = "bounds";
inline constexpr const char kLayerPositionKey[] = "position";
inline constexpr const char kLayerAnchorPointKey[] = "anchorPoint";
inline constexpr const char kLayerOpacityKey[] = "opacity";
inline constexpr const char kLayerHiddenKey[] = "hidden";
inline constexpr const char kLayerBackgroundColorKey[] = "backgroundColor";
inline constexpr const char kLayerMasksToBoundsKey[] = "masksToBounds";
inline constexpr const char kLayerOpaqueKey[] = "opaque";
inline constexpr const char kLayerContentsScaleKey[] = "contentsScale";
inline constexpr const char kLayerContentsGravityKey[] = "contentsGravity";
// The part of the contents image shown, in unit coordinates of the image ([x, y, w, h], the
// whole image by default); animatable, so that a sprite sheet steps through its frames.
inline constexpr const char kLayerContentsRectKey[] = "contentsRect";
// The affine transform about the anchor point, [a, b, c, d, tx, ty] (AffineTransform's order).
inline constexpr const char kLayerTransformKey[] = "transform";
// Corners rounded by this radius (points, 0 by default) for the background and the border, and
// for the clip when the layer masks to its bounds; held to half the shorter side when drawn.
inline constexpr const char kLayerCornerRadiusKey[] = "cornerRadius";
// A border drawn inside the bounds above the sublayers: its width (0) and colour (opaque black).
inline constexpr const char kLayerBorderWidthKey[] = "borderWidth";
inline constexpr const char kLayerBorderColorKey[] = "borderColor";
// The shadow the layer casts below itself: colour (opaque black), opacity (0: no shadow),
// offset ([width, height], (0, -3)), blur radius (3 points) and the shape that casts it (a path
// value, ShapePath::toValue; without one, the alpha of everything the layer draws).
inline constexpr const char kLayerShadowColorKey[] = "shadowColor";
inline constexpr const char kLayerShadowOpacityKey[] = "shadowOpacity";
inline constexpr const char kLayerShadowOffsetKey[] = "shadowOffset";
inline constexpr const char kLayerShadowRadiusKey[] = "shadowRadius";
inline constexpr const char kLayerShadowPathKey[] = "shadowPath";
// Whether the compositor may keep the layer as a bitmap at the rasterization scale (off, 1).
// Stored for the layer's owners; drawing is the same either way.
inline constexpr const char kLayerShouldRasterizeKey[] = "shouldRasterize";
inline constexpr const char kLayerRasterizationScaleKey[] = "rasterizationScale";
// The order among siblings: a higher z position is drawn above and hit first; equal positions
// keep the order of the sublayers (0 by default).
inline constexpr const char kLayerZPositionKey[] = "zPosition";

// What a layer asks of its owner (a view, typically). Every method is optional.
class LayerDelegate {
 public:
  virtual ~LayerDelegate() = default;
  // The action for a change of `key`: no value means "no opinion" (the layer decides), a null
  // animation means "no action at all".
  virtual std::optional<std::shared_ptr<Animation>> actionForLayer(Layer& /*layer*/,
                                                                   const std::string& /*key*/) {
    return std::nullopt;
  }
  // Draws the layer's content; answers false when the delegate does not display layers.
  virtual bool displayLayer(Layer& /*layer*/) { return false; }
};

// A node of the layer tree with dynamic typed properties. Every property, the built-in ones and
// any key a subclass invents, lives in one key-value store with class-level defaults
// (`defaultValueForKey`), so that a subclass gets animatable keys just by naming them.
//
// Model and presentation. Setting a key changes the model value at once. When the change comes
// inside a transaction that animates, the layer asks `actionForKey` for an animation and adds it
// under the key; `presentationLayer()` then gives a copy (made through the presentation-copy
// hook) whose values are the model's with every running animation applied at the current media
// time. Removing an animation therefore snaps the presentation back to the model.
//
// Display. A layer marked with setNeedsDisplay displays when the outermost transaction commits;
// while an animation of a key for which `needsDisplayForKey` holds is running, the layer displays
// once per display-link tick, and once more on the tick where the animation ends.
//
// Key paths. A key may name a part of a compound value with dots, for reading, writing and
// animating alike: "bounds.origin", "bounds.size" (pairs), "bounds.origin.x", "bounds.size.width"
// and the like, "position.x", "position.y", "anchorPoint.x", "anchorPoint.y", and the parts of
// the transform: "transform.rotation.z" (also "transform.rotation", radians),
// "transform.scale" (both axes; reads the x scale), "transform.scale.x", "transform.scale.y",
// "transform.translation" (a pair), "transform.translation.x", "transform.translation.y". The
// transform's parts are read by taking it apart into translation, rotation and scales (a
// transform without skew comes apart exactly) and written by putting it together again with the
// one part changed. An animation of a part runs the part, so a rotation animation turns.
//
// Layers are held by std::shared_ptr and used on the main thread.
class Layer : public std::enable_shared_from_this<Layer> {
 protected:
  struct PresentationCopy {};

 public:
  static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }

  Layer() = default;
  // The presentation-copy hook: copies the other layer's values and contents, not its tree,
  // animations or delegate. A subclass with state of its own defines the same constructor and
  // overrides makePresentationCopy().
  Layer(const Layer& other, PresentationCopy);
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  virtual std::shared_ptr<Layer> makePresentationCopy() const;

  // Class-level answers (asked on any instance of the class).
  virtual bool needsDisplayForKey(const std::string& key) const;
  virtual Value defaultValueForKey(const std::string& key) const;
  // The animation to run for a change of `key`, asked only when the transaction animates. By
  // default: the delegate's answer when it has one, else for the built-in animatable keys a
  // basic animation from the presented value over the transaction's duration and pacing.
  virtual std::shared_ptr<Animation> actionForKey(const std::string& key);

  // Plain keys and the dotted key paths above. A layer that keeps some keys elsewhere (one that
  // forwards them to another layer) overrides both.
  virtual Value valueForKey(const std::string& key) const;
  virtual void setValue(const std::string& key, Value value);
  // setValue for every entry, in the map's order.
  void setValuesForKeys(const std::map<std::string, Value>& values);

  // Typed access to the built-in keys.
  Rect bounds() const;
  void setBounds(const Rect& bounds);
  Point position() const;
  void setPosition(const Point& position);
  Point anchorPoint() const;
  void setAnchorPoint(const Point& anchorPoint);
  // The bounds placed around the position by the anchor point, in the superlayer's space.
  Rect frame() const;
  void setFrame(const Rect& frame);
  double opacity() const;
  void setOpacity(double opacity);
  bool isHidden() const;
  void setHidden(bool hidden);
  bool masksToBounds() const;
  void setMasksToBounds(bool masks);
  virtual bool isOpaque() const;
  virtual void setOpaque(bool opaque);
  std::optional<Color> backgroundColor() const;
  void setBackgroundColor(std::optional<Color> color);
  double contentsScale() const;
  void setContentsScale(double scale);
  // "resize", "resizeAspect", "resizeAspectFill", "center", "top", "bottom", "left", "right"...
  std::string contentsGravity() const;
  void setContentsGravity(const std::string& gravity);
  Rect contentsRect() const;
  void setContentsRect(const Rect& rect);
  const std::shared_ptr<const Image>& contents() const { return contents_; }
  void setContents(std::shared_ptr<const Image> contents);
  // Applied about the anchor point when the layer is drawn in its superlayer; identity by
  // default. The frame stays the untransformed one.
  AffineTransform transform() const;
  void setTransform(const AffineTransform& transform);

  double cornerRadius() const;
  void setCornerRadius(double radius);
  double borderWidth() const;
  void setBorderWidth(double width);
  std::optional<Color> borderColor() const;
  void setBorderColor(std::optional<Color> color);
  std::optional<Color> shadowColor() const;
  virtual void setShadowColor(std::optional<Color> color);
  double shadowOpacity() const;
  void setShadowOpacity(double opacity);
  Size shadowOffset() const;
  void setShadowOffset(const Size& offset);
  double shadowRadius() const;
  void setShadowRadius(double radius);
  std::optional<ShapePath> shadowPath() const;
  virtual void setShadowPath(std::optional<ShapePath> path);
  bool shouldRasterize() const;
  virtual void setShouldRasterize(bool rasterize);
  double rasterizationScale() const;
  void setRasterizationScale(double scale);
  double zPosition() const;
  void setZPosition(double z);
  // The sublayers from the back to the front: by z position, equal ones in their order.
  std::vector<std::shared_ptr<Layer>> sublayersInDrawingOrder() const;

  // Whether the layer's own drawing (drawInContext) ends at its bounds, as an image of them
  // would; a shape reaches wherever its path goes.
  virtual bool clipsDrawingToBounds() const { return true; }

  // Layout. A layer marked with setNeedsLayout lays out its sublayers when the outermost
  // transaction commits (before layers display), or at layoutIfNeeded.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays out this layer, if marked, and then its subtree.
  void layoutIfNeeded();
  // Places the sublayers; nothing by default.
  virtual void layoutSublayers() {}

  // Hit testing, in the superlayer's bounds space: the front-most layer of the tree under the
  // point (sublayers by z position, the front first), or null when the point misses this
  // layer. A hidden layer and its tree are never hit; a layer masking to its bounds is hit
  // only inside them, sublayers included.
  std::shared_ptr<Layer> hitTest(const Point& point);
  // Whether a point of the layer's bounds space lies inside its bounds.
  virtual bool containsPoint(const Point& point) const;

  // A layer whose alpha clips this one when drawn: where the mask (placed by its frame in this
  // layer's bounds space, drawn with its sublayers) is transparent this layer and its sublayers
  // do not show. The mask belongs to no superlayer. Raises "NSInvalidArgumentException" for the
  // layer itself.
  const std::shared_ptr<Layer>& mask() const { return mask_; }
  void setMask(std::shared_ptr<Layer> mask);

  // Draws the layer and its sublayers into the context as LayerRenderer does (no GL content),
  // in the layer's bounds space. A subclass may do more around the drawing.
  virtual void renderInContext(BitmapContext& context) const;

  // Draws the layer's own drawing above its background and contents and below its sublayers,
  // in its bounds space (a text layer draws its text); nothing by default.
  virtual void drawInContext(BitmapContext& /*context*/) const {}
  // False only when drawInContext is known to put nothing down as the layer stands; a layer
  // that draws answers true (the default, as the base cannot know what a subclass draws).
  virtual bool drawsInContext() const { return true; }

  // The tree. Adding a layer that has another superlayer moves it.
  std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(const std::shared_ptr<Layer>& layer);
  // Raises "NSRangeException" for an index beyond the count.
  void insertSublayer(const std::shared_ptr<Layer>& layer, size_t index);
  void removeFromSuperlayer();

  std::shared_ptr<LayerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LayerDelegate> delegate) { delegate_ = std::move(delegate); }

  // Animations. The layer adds a copy; a begin time of 0 becomes the current media time. A key
  // replaces the animation under the same key (which stops unfinished); an empty key adds an
  // animation that can only be removed with removeAllAnimations. Raises
  // "NSInvalidArgumentException" for a null animation.
  // A subclass may override the adding and removing (to rewrite or forward animations) and
  // the presentation; its overrides end in these.
  virtual void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key);
  std::shared_ptr<Animation> animationForKey(const std::string& key) const;
  std::vector<std::string> animationKeys() const;
  virtual void removeAnimationForKey(const std::string& key);
  virtual void removeAllAnimations();

  // The model with running animations applied now; on a presentation copy, the copy itself.
  virtual std::shared_ptr<Layer> presentationLayer() const;
  // The layer a presentation copy was made from; a model layer answers itself.
  std::shared_ptr<Layer> modelLayer() const;
  bool isPresentationCopy() const { return presentation_; }

  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  // Whether a change of the bounds' size marks the layer as needing display (off by default).
  bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
  void setNeedsDisplayOnBoundsChange(bool needs) { needsDisplayOnBoundsChange_ = needs; }
  void displayIfNeeded();
  // Updates the layer's content: by default the delegate's displayLayer.
  virtual void display();

  // One display-link tick at media time `now`: starts due animations, displays when an
  // animation of a display key runs, ends finished animations. Answers whether any animation
  // still has to run. Called by the layer animator.
  bool advanceAnimations(double now);

 private:
  struct AnimationEntry {
    std::string key;
    std::shared_ptr<Animation> animation;
    bool started = false;
    bool ended = false;
    std::vector<std::shared_ptr<TransactionCompletion>> completions;
  };
  class PresentedValues;

  void removeEntry(size_t index, bool finished);
  // Writes a value (a dotted path writes its part) without asking for an action.
  void storeValue(const std::string& keyPath, Value value);
  static void finishEntry(AnimationEntry& entry, bool finished);
  bool animatesDisplayKey(const AnimationEntry& entry) const;

  std::map<std::string, Value, std::less<>> values_;
  std::shared_ptr<const Image> contents_;
  std::shared_ptr<Layer> mask_;
  std::weak_ptr<Layer> superlayer_;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  std::weak_ptr<LayerDelegate> delegate_;
  std::vector<AnimationEntry> animations_;
  std::weak_ptr<const Layer> model_;
  bool presentation_ = false;
  bool needsDisplay_ = false;
  bool needsDisplayOnBoundsChange_ = false;
  bool needsLayout_ = false;
};

}  // namespace platform
