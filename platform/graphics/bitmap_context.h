#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/graphics/affine_transform.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/graphics/shape_path.h"
#include "platform/text/text_drawing.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace platform {

// How drawn colour combines with the pixels already there (Porter-Duff and separable modes).
enum class BlendMode {
  Normal,
  Copy,
  Clear,
  Multiply,
  SourceIn,
  SourceAtop,
  DestinationIn,
  DestinationOut,
  // The non-separable "color" mode: the hue and saturation of the source with the luminosity of
  // the destination.
  Color,
};

// How the ends of stroked open lines are drawn.
enum class LineCap { Butt, Round, Square };
// How stroked lines meet at corners.
enum class LineJoin { Miter, Round, Bevel };

// What a bitmap's alpha means, after the bitmap-info values of the original contexts.
enum class BitmapAlpha {
  // Premultiplied alpha (Cairo ARGB32).
  Premultiplied,
  // Alpha ignored: every pixel is opaque (Cairo RGB24).
  NoneSkip,
};

// One colour of a gradient at a location along its line (0 at the start point, 1 at the end).
struct GradientStop {
  double location = 0;
  Color color;
  bool operator==(const GradientStop&) const = default;
};

// A 2-D drawing context over a pixel bitmap, on Cairo. Coordinates are in pixels with the origin
// at the top-left corner and y running down (Cairo's convention), so code ported from a y-up
// drawing model flips its own coordinates. Images are drawn upright into a rectangle.
//
// Colour contexts hold ARGB32 pixels (premultiplied, native-endian words); grey contexts hold an
// explicit 8-bit luminance buffer with no alpha, kept in step with the drawing after every
// drawing call (Cairo has no grey format: its A8 surfaces hold alpha only); alpha contexts hold
// one byte of alpha a pixel (Cairo's A8), where drawing leaves only the alpha of its colour.
class BitmapContext {
 public:
  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  // A colour context of width x height pixels with memory it allocates (cleared to transparent
  // black); null for sizes that are not positive or too large.
  static std::unique_ptr<BitmapContext> createRGB(int width, int height,
                                                  BitmapAlpha alpha = BitmapAlpha::Premultiplied);
  // A grey context of width x height pixels (cleared to black).
  static std::unique_ptr<BitmapContext> createGray(int width, int height);
  // An alpha context of width x height pixels (cleared to transparent).
  static std::unique_ptr<BitmapContext> createAlpha(int width, int height);
  // A context over caller-owned memory that must outlive it: 8 bits per component, either 4
  // bytes per pixel (colour, ARGB32 words) or 1 (grey or alpha). Null when the layout is one
  // Cairo cannot draw into (rows too short, misaligned colour or alpha rows, indexed pixels).
  static std::unique_ptr<BitmapContext> createWithMemory(uint8_t* memory, int width, int height,
                                                         size_t bytesPerRow, PixelFormat format,
                                                         BitmapAlpha alpha);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  size_t bytesPerRow() const { return bytesPerRow_; }
  // The bitmap's bytes (ARGB32 words or luminance bytes), bytesPerRow per row.
  std::span<const uint8_t> bytes() const;

  // Copies rows of 8-bit coverage into an alpha context, replacing what was there, with the
  // coverage's top-left pixel at pixel (x, y) whatever the transform and clip; what falls
  // outside the bitmap is dropped. Other contexts ignore it.
  void copyAlphaMask(const uint8_t* coverage, int width, int rows, size_t bytesPerRow, int x,
                     int y);

  void setBlendMode(BlendMode mode) { state_.blendMode = mode; }
  BlendMode blendMode() const { return state_.blendMode; }
  void setFillColor(const Color& color) { state_.fillColor = color; }
  // Stroking: colour, width in user-space units (negative or not finite counts as 0; 1 by
  // default), caps, joins, and a dash pattern of alternating on and off lengths starting
  // `phase` into the pattern. An empty pattern, or one with a negative or non-finite length or
  // no length above 0, strokes solid lines.
  void setStrokeColor(const Color& color) { state_.strokeColor = color; }
  void setLineWidth(double width);
  void setLineCap(LineCap cap) { state_.lineCap = cap; }
  void setLineJoin(LineJoin join) { state_.lineJoin = join; }
  void setLineDash(double phase, std::vector<double> lengths);
  // Whether drawn edges and images are smoothed (on by default).
  void setAntialias(bool antialias) { state_.antialias = antialias; }
  // An alpha every later drawing is multiplied by, clamped to 0..1 (1 by default).
  void setAlpha(double alpha);
  double alpha() const { return state_.alpha; }

  // The graphics state: blend mode, fill and stroke settings, antialiasing, alpha, transform
  // and clip. A
  // restore without a matching save is ignored, as the base state cannot be popped.
  void saveGState();
  void restoreGState();

  // The current transform from user space to pixels; later transforms apply before it (in the
  // user space they create), so translate then scale scales about the translated origin.
  AffineTransform transform() const;
  void translate(double tx, double ty);
  void scale(double sx, double sy);
  void concat(const AffineTransform& transform);

  // Narrows the clip (until the state is restored) to a rectangle, or to the current path
  // filled with the fill rule (non-zero winding unless said), which the clip consumes.
  void clipToRect(const Rect& rect);
  void clipToPath(FillRule rule = FillRule::NonZero);

  // Draws everything until the matching end into a separate transparent layer over the current
  // clip, then composites that layer at once with the alpha and blend mode in force at the
  // begin; so overlapping drawings inside fade as one. Inside, alpha is 1 and blending normal.
  // An end without a begin is ignored.
  void beginTransparencyLayer();
  void endTransparencyLayer();

  void fillRect(const Rect& rect);
  void clearRect(const Rect& rect);
  void fillRoundedRect(const Rect& rect, double radius);
  // Path building, and filling with the fill rule (non-zero winding unless said).
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void closePath();
  void fillPath(FillRule rule = FillRule::NonZero);
  // Strokes the current path with the stroke settings and consumes it.
  void strokePath();
  void strokeRect(const Rect& rect);
  // Fill and stroke the current path (consuming it) with the image tiled over user space from
  // its origin, one tile the image's size in points, in place of the fill or stroke colour:
  // what a pattern colour paints.
  void fillPathWithPattern(const Image& tile);
  void strokePathWithPattern(const Image& tile);
  // Appends a closed rectangle to the current path.
  void addRect(const Rect& rect);
  // Appends an arc of a circle about the centre from one angle to another (radians, measured
  // from the x axis towards y). With y running down, increasing angles turn clockwise on the
  // bitmap: `clockwise` true runs the arc that way, false the other way.
  void addArc(const Point& center, double radius, double startAngle, double endAngle,
              bool clockwise);
  // Appends a closed ellipse filling the rectangle.
  void addEllipseInRect(const Rect& rect);
  // Fills the clip with a linear gradient from start to end (user space) through the stops,
  // colours interpolated between neighbouring stops. With extend, the end colours carry on past
  // the ends of the line; without, nothing is drawn beyond them. Fewer than one stop draws
  // nothing.
  void drawLinearGradient(const Point& start, const Point& end,
                          const std::vector<GradientStop>& stops, bool extend = true);
  // Draws the image stretched into the rectangle with the current blend mode; a resizable
  // image keeps its caps and stretches its middle. An image of the up-mirrored orientation is
  // drawn mirrored left to right.
  void drawImage(const Image& image, const Rect& rect);
  // Draws the part of the image inside `source` (in the image's pixels) stretched into the
  // rectangle; the part is cut to the image, and an empty part draws nothing.
  void drawImagePart(const Image& image, const Rect& source, const Rect& rect);
  // Draws one line of UTF-8 text in the fill colour with the current transform, alpha and
  // blend mode; `origin` is the top-left corner of the line box (the baseline sits the font's
  // ascent below it), upright even where the transform runs y up (TextDrawing::drawLine).
  // Malformed UTF-8 is drawn with replacement characters.
  void drawText(std::string_view text, const TextFont& font, const Point& origin);

  // A snapshot of the current pixels (ARGB32 or Gray8), with the given scale.
  std::shared_ptr<Image> makeImage(double scale = 1.0,
                                   ImageOrientation orientation = ImageOrientation::Up) const;

 private:
  BitmapContext() = default;
  static std::unique_ptr<BitmapContext> make(cairo_surface_t* surface, int width, int height,
                                             PixelFormat format, uint8_t* grayMemory,
                                             size_t grayBytesPerRow, bool opaque);
  struct State {
    BlendMode blendMode = BlendMode::Normal;
    Color fillColor{0, 0, 0, 1};
    Color strokeColor{0, 0, 0, 1};
    double lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Miter;
    double dashPhase = 0;
    std::vector<double> dashes;
    bool antialias = true;
    double alpha = 1;
  };

  void prepare();
  void prepareStroke();
  void drawWholeImage(const Image& image, const Rect& rect);
  void drawResizableImage(const Image& image, const Rect& rect);
  void paintSource(cairo_pattern_t* pattern);
  // Makes the tiled image the source (the context's alpha applied) and runs the drawing.
  void drawWithTiledImage(const Image& tile, void (*draw)(cairo_t*));
  void finishDrawing();
  void loadGrayIntoSurface();

  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::ARGB32Premultiplied;
  size_t bytesPerRow_ = 0;
  bool opaque_ = false;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  // Grey contexts: the luminance bytes, in grayOwned_ or in caller memory.
  std::vector<uint8_t> grayOwned_;
  uint8_t* gray_ = nullptr;
  State state_;
  struct OpenLayer {
    State state;
    // How many saves were open at the begin: a restore inside the layer never pops below it.
    size_t saveDepth = 0;
  };
  // States pushed by saveGState (each with a Cairo save), and open transparency layers (each
  // with a Cairo group).
  std::vector<State> savedStates_;
  std::vector<OpenLayer> openLayers_;
};

}  // namespace platform
