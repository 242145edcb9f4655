#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/image.h"

class KRVEntityRendererView;

// GL rows as glReadPixels gives them (R, G, B, A bytes, the bottom row first) turned into an
// opaque image at the scale, rows top first as images keep them.
std::shared_ptr<platform::Image> KRVImageFromGLRows(const std::vector<uint8_t>& rgba, int width,
                                                    int height, double scale);

// A still image of the view's current frame: one frame drawn and read back without reaching the
// screen. Null unless the view has a renderer and draws on screen. Rendering thread (main).
std::shared_ptr<platform::Image> KRVImageFromSelfSnapshot(KRVEntityRendererView& view);
