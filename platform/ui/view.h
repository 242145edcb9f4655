#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/animation/layer.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/interface_environment.h"

namespace platform {

class BitmapContext;
class Image;
class Value;
class ViewController;
class Window;

// Which parts of a view's frame follow a change of its superview's size. Flexible parts share
// the change in proportion to their current sizes; fixed parts keep theirs.
enum ViewAutoresizing : uint32_t {
  kViewAutoresizingNone = 0,
  kViewAutoresizingFlexibleLeftMargin = 1 << 0,
  kViewAutoresizingFlexibleWidth = 1 << 1,
  kViewAutoresizingFlexibleRightMargin = 1 << 2,
  kViewAutoresizingFlexibleTopMargin = 1 << 3,
  kViewAutoresizingFlexibleHeight = 1 << 4,
  kViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

// intrinsicContentSize's answer for a side the content does not decide.
inline constexpr double kViewNoIntrinsicMetric = -1;

// How a view shows content (its layer's contents image) whose size differs from its bounds.
enum class ViewContentMode {
  kScaleToFill,
  kScaleAspectFit,
  kScaleAspectFill,
  kCenter,
  kTop,
  kBottom,
  kLeft,
  kRight,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
};

// Option bits of the view animation calls.
enum ViewAnimationOption : uint64_t {
  kViewAnimationOptionAllowUserInteraction = 1 << 1,
  kViewAnimationOptionBeginFromCurrentState = 1 << 2,
  kViewAnimationOptionCurveEaseInOut = 0,
  kViewAnimationOptionCurveEaseIn = 1 << 16,
  kViewAnimationOptionCurveEaseOut = 2 << 16,
  kViewAnimationOptionCurveLinear = 3 << 16,
  kViewAnimationOptionCurveMask = 3 << 16,
  // transitionFromView hides and shows the two views instead of swapping them in the tree.
  kViewAnimationOptionShowHideTransitionViews = 1 << 8,
  // The transitions of transitionWithView, in bits 20 to 22.
  kViewAnimationOptionTransitionNone = 0,
  kViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
  kViewAnimationOptionTransitionFlipFromRight = 2 << 20,
  kViewAnimationOptionTransitionCurlUp = 3 << 20,
  kViewAnimationOptionTransitionCurlDown = 4 << 20,
  kViewAnimationOptionTransitionCrossDissolve = 5 << 20,
  kViewAnimationOptionTransitionFlipFromTop = 6 << 20,
  kViewAnimationOptionTransitionFlipFromBottom = 7 << 20,
  kViewAnimationOptionTransitionMask = 7 << 20,
};

// How a view's content follows the layout direction: the unspecified, playback and spatial
// kinds follow the application's direction; the forcing kinds fix one.
enum class SemanticContentAttribute {
  kUnspecified = 0,
  kPlayback = 1,
  kSpatial = 2,
  kForceLeftToRight = 3,
  kForceRightToLeft = 4,
};

// The system animations of performSystemAnimation.
enum class SystemAnimation {
  // The views fade away and leave their superviews.
  kDelete = 0,
};

// A rectangle of the interface backed by a layer (the view is its layer's delegate). The frame,
// bounds, centre, visibility and background live in the layer; the view adds the tree with its
// move hooks, layout, autoresizing, hit testing and coordinate conversion.
//
// Every view is an accessibility object with its own label, traits and the rest; a plain view
// is no element, so the screen reader looks through it to its subviews.
//
// Views are made with View::make (or create), which builds the layer through makeLayer (the
// view's layer class) once the view is owned by a std::shared_ptr. The layer of a view does not
// animate implicitly: only changes inside View::animate animate. Main thread only.
class View : public LayerDelegate,
             public AccessibilityObject,
             public std::enable_shared_from_this<View> {
 public:
  template <typename T = View, typename... Args>
  static std::shared_ptr<T> make(const Rect& frame, Args&&... args) {
    auto view = std::make_shared<T>(std::forward<Args>(args)...);
    view->setUp(frame);
    return view;
  }
  static std::shared_ptr<View> create(const Rect& frame = {}) { return make<View>(frame); }

  View() = default;
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The layer class: a subclass answers its own kind of layer.
  virtual std::shared_ptr<Layer> makeLayer() const { return Layer::create(); }
  const std::shared_ptr<Layer>& layer() const { return layer_; }

  Rect frame() const;
  void setFrame(const Rect& frame);
  Rect bounds() const;
  void setBounds(const Rect& bounds);
  Point center() const;
  void setCenter(const Point& center);
  // Applied about the centre (the layer's anchor point) when the view is drawn, hit-tested and
  // converted; identity by default. The frame is the untransformed one.
  AffineTransform transform() const { return layer_->transform(); }
  void setTransform(const AffineTransform& transform) { layer_->setTransform(transform); }

  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // The window at the root of the tree, if the root is one.
  std::shared_ptr<Window> window() const;
  // Adds (or moves to the front) a subview; raises "NSInvalidArgumentException" for null, the
  // view itself or one of its ancestors.
  void addSubview(const std::shared_ptr<View>& view);
  // Raises "NSRangeException" beyond the count.
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void removeFromSuperview();
  bool isDescendantOfView(const View* view) const;

  // Move hooks, called around every change of superview or window, on the whole moved subtree
  // for the window hooks.
  virtual void willMoveToSuperview(View* /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* /*newWindow*/) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View& /*subview*/) {}
  virtual void willRemoveSubview(View& /*subview*/) {}

  bool isHidden() const { return layer_->isHidden(); }
  // Virtual so that a view whose work runs only while shown (a spinner) can follow along.
  virtual void setHidden(bool hidden) { layer_->setHidden(hidden); }
  double alpha() const { return layer_->opacity(); }
  void setAlpha(double alpha) { layer_->setOpacity(alpha); }
  bool clipsToBounds() const { return layer_->masksToBounds(); }
  void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
  std::optional<Color> backgroundColor() const { return layer_->backgroundColor(); }
  // Virtual so that a view drawing its own content (a GL view clearing to its background)
  // follows along.
  virtual void setBackgroundColor(std::optional<Color> color) { layer_->setBackgroundColor(color); }
  bool isOpaque() const { return layer_->isOpaque(); }
  void setOpaque(bool opaque) { layer_->setOpaque(opaque); }
  double contentScaleFactor() const { return layer_->contentsScale(); }
  void setContentScaleFactor(double scale) { layer_->setContentsScale(scale); }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  // While a view with exclusive touch follows a touch, no other view of its window gets a new
  // one, and it gets none while another view of its window follows one (TouchAllowedByExclusive
  // in touch.h decides a new touch).
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
  uint32_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool resizes) { autoresizesSubviews_ = resizes; }
  // How far, in points, the view's visible content lies inside each edge of its bounds; zero
  // unless set. A view drawing its own content may answer from elsewhere.
  virtual EdgeInsets alignmentRectInsets() const { return alignmentRectInsets_; }
  void setAlignmentRectInsets(const EdgeInsets& insets) { alignmentRectInsets_ = insets; }
  int64_t tag() const { return tag_; }
  void setTag(int64_t tag) { tag_ = tag; }
  ViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(ViewContentMode mode);

  // Layout. A view marked with setNeedsLayout is laid out on a later pass of the main run loop
  // (or at layoutIfNeeded); a change of its size marks it.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays out this view, if marked, and then its subtree; then the layers marked for layout.
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  // The controller whose view this is, told after each layout of the view (not owned; the
  // controller clears it when it lets the view go).
  ViewController* viewController() const { return viewController_; }
  virtual Size sizeThatFits(const Size& /*size*/) const { return bounds().size; }
  // The size the content needs on its own; kViewNoIntrinsicMetric on a side it leaves open
  // (both, for a plain view).
  virtual Size intrinsicContentSize() const {
    return {kViewNoIntrinsicMetric, kViewNoIntrinsicMetric};
  }
  void sizeToFit();

  // The deepest visible, interactive descendant (or this view) containing the point, given in
  // this view's coordinates. Hidden views, views with interaction off, nearly transparent
  // views (alpha below 0.01), views squashed flat by their transform and views running an
  // animation that does not allow user interaction take no touches, nor do their subviews.
  virtual std::shared_ptr<View> hitTest(const Point& point);
  virtual bool pointInside(const Point& point) const;

  // Conversions between this view's coordinates and another's; a null view means the screen
  // (the root's superspace, where windows are placed by their frames).
  Point convertPointToView(const Point& point, const View* view) const;
  Point convertPointFromView(const Point& point, const View* view) const;
  Rect convertRectToView(const Rect& rect, const View* view) const;
  Rect convertRectFromView(const Rect& rect, const View* view) const;

  // The view and its subviews drawn as they stand (model values) into a new transparent image
  // of the bounds size at the scale (pixels per point; 0 means the screen's); null for an
  // empty view.
  std::shared_ptr<Image> snapshotImage(double scale = 0) const;
  // A new view of the bounds size (at the origin) showing snapshotImage at the screen's scale:
  // a still picture of the view that can move about while the view itself stays or hides.
  // With afterUpdates, pending layout is done first.
  std::shared_ptr<View> snapshotViewAfterScreenUpdates(bool afterUpdates);
  // Draws the view and its subviews, as they stand, stretched from the bounds into the
  // rectangle of the context's user space. With afterUpdates, pending layout is done first.
  void drawViewHierarchyInRect(BitmapContext& context, const Rect& rect, bool afterUpdates);

  // Animates the changes the block makes to views' frames, bounds, centres, transforms, alpha
  // and background colours over the duration (ease in and out), after the delay. The completion
  // runs when every animation the block started has ended.
  static void animate(double duration, double delay, const std::function<void()>& animations,
                      std::function<void(bool finished)> completion = nullptr);
  // The same with option bits (ViewAnimationOption...): the curve in bits 16 and 17, and the
  // flags below. A linear curve yields to a timing function the enclosing transaction sets, so
  // that a caller can run view animations on a curve of its own. Changes always start from the
  // presentation values (as with BeginFromCurrentState).
  static void animateWithOptions(double duration, double delay, uint64_t options,
                                 const std::function<void()>& animations,
                                 std::function<void(bool finished)> completion = nullptr);
  // Runs the block with view changes applied at once, also inside an animation block.
  static void performWithoutAnimation(const std::function<void()>& block);
  // The same as animateWithOptions, the changes moving along a spring (SpringProgress) of the
  // damping ratio and initial velocity (whole distances per second) in place of the curve.
  static void animateWithSpring(double duration, double delay, double dampingRatio,
                                double initialVelocity, uint64_t options,
                                const std::function<void()>& animations,
                                std::function<void(bool finished)> completion = nullptr);
  // Changes made by the block to the view's subtree are shown through the transition of the
  // options (ViewAnimationOptionTransition...): the view's old look, snapshotted before the
  // block, dissolves into the new one (cross dissolve and the curls), or the view turns edge-on
  // half way with the old look and back with the new one (the flips). Without a transition, or
  // without a view, the block runs as an animation block of the options.
  static void transitionWithView(const std::shared_ptr<View>& view, double duration,
                                 uint64_t options, const std::function<void()>& animations,
                                 std::function<void(bool finished)> completion = nullptr);
  // Puts `to` in the place of `from` in from's superview (or, with ShowHideTransitionViews,
  // shows `to` and hides `from`) through the superview's transition.
  static void transitionFromView(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to,
                                 double duration, uint64_t options,
                                 std::function<void(bool finished)> completion = nullptr);
  // Keyframe animations: inside the block, each addKeyframe animates the changes of its own
  // block over its share of the duration (relative start and duration between 0 and 1), paced
  // by the timing function of the transaction around its changes (linear without one); a key
  // holds its value between keyframes. Changes made outside any keyframe run over the whole
  // duration. Outside animateKeyframes, addKeyframe just runs its block.
  static void animateKeyframes(double duration, double delay, uint64_t options,
                               const std::function<void()>& animations,
                               std::function<void(bool finished)> completion = nullptr);
  static void addKeyframe(double relativeStartTime, double relativeDuration,
                          const std::function<void()>& animations);
  // Runs a system animation on the views, with the block's changes animated alongside.
  static void performSystemAnimation(SystemAnimation animation,
                                     const std::vector<std::shared_ptr<View>>& views,
                                     uint64_t options, const std::function<void()>& animations,
                                     std::function<void(bool finished)> completion = nullptr);
  // The length of the system animations.
  static constexpr double kSystemAnimationDuration = 0.3;
  // Whether a view animation that does not allow user interaction runs on the view: its
  // touches then pass it by, as if its interaction were off, until the animation ends.
  bool isAnimationBlockingTouches() const;

  // LayerDelegate.
  std::optional<std::shared_ptr<Animation>> actionForLayer(Layer& layer,
                                                           const std::string& key) override;

  // Keyed archiving (EncodeView and DecodeView in view_coding.h). A subclass writes its own
  // keys after the base class's; it reads them after the base class, once the view's frame and
  // subviews are in place.
  virtual void encodeWithCoder(Value& coder) const;
  virtual void decodeWithCoder(const Value& coder);

  // Where the view's content leads from: its semantic attribute, or the application's layout
  // direction when it has none of the forcing kinds.
  SemanticContentAttribute semanticContentAttribute() const { return semanticContentAttribute_; }
  void setSemanticContentAttribute(SemanticContentAttribute attribute) {
    semanticContentAttribute_ = attribute;
  }
  UserInterfaceLayoutDirection effectiveUserInterfaceLayoutDirection() const;

  // Keyboard focus (the first responder of InterfaceEnvironment). A view that takes focus says
  // so with canBecomeFirstResponder; a view that stands for another (a cell for its content)
  // overrides becomeFirstResponder and resignFirstResponder to pass the request on.
  virtual bool canBecomeFirstResponder() const { return false; }
  // Takes the focus when the view can: true when it did.
  virtual bool becomeFirstResponder();
  virtual bool canResignFirstResponder() const { return true; }
  // Gives the focus up when the view has it; true unless the view refuses to resign.
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;

 private:
  friend std::shared_ptr<View> DecodeView(const Value& archive);
  friend class ViewController;
  EdgeInsets alignmentRectInsets_;
  void setUp(const Rect& frame);
  // Sets the layer's bounds; inside a view animation block the origin and size separately.
  void setLayerBounds(const Rect& bounds);
  void sizeDidChange(const Size& oldSize);
  void resizeSubviews(const Size& oldSize);
  static void NotifyWillMoveToWindow(View& view, Window* window);
  static void NotifyDidMoveToWindow(View& view);
  Point pointToScreen(const Point& point) const;
  Point pointFromScreen(const Point& point) const;
  // One step up the tree: from this view's bounds space into its superview's (or the screen's
  // for the root), through the transform; and back.
  Point pointToSuperspace(const Point& point) const;
  Point pointFromSuperspace(const Point& point) const;

  std::shared_ptr<Layer> layer_;
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  bool userInteractionEnabled_ = true;
  bool exclusiveTouch_ = false;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = false;
  uint32_t autoresizingMask_ = kViewAutoresizingNone;
  int64_t tag_ = 0;
  ViewController* viewController_ = nullptr;
  ViewContentMode contentMode_ = ViewContentMode::kScaleToFill;
  SemanticContentAttribute semanticContentAttribute_ = SemanticContentAttribute::kUnspecified;
};

}  // namespace platform
