#pragma once

#include <memory>

class KRVAbstractRenderer;

// Hears the start and end of every frame a renderer is asked for, drawn or not. Both optional.
class KRVRendererDelegate {
 public:
  virtual ~KRVRendererDelegate() = default;
  virtual void rendererWillBeginFrame(KRVAbstractRenderer& /*renderer*/) {}
  virtual void rendererDidEndFrame(KRVAbstractRenderer& /*renderer*/) {}
};

// What a renderer view draws its frames through.
class KRVAbstractRenderer {
 public:
  virtual ~KRVAbstractRenderer() = default;

  // Makes the renderer's GL objects and scene; a second call does nothing.
  virtual void setUp() = 0;
  // Drops them; without a set-up nothing happens.
  virtual void tearDown() = 0;
  // A frame even when nothing changed.
  virtual void draw() = 0;
  // A frame only when something changed; true when one was drawn.
  virtual bool drawIfNeeded() = 0;
  // Smoothed frames per second; 0 without a scene.
  virtual double framesPerSecond() const = 0;

  std::shared_ptr<KRVRendererDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KRVRendererDelegate> delegate) { delegate_ = std::move(delegate); }

 private:
  std::weak_ptr<KRVRendererDelegate> delegate_;
};
