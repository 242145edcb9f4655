/*
 * Builds KRVModelStyle objects from key-zoom style messages. Each style kind has an Unpack
 * function that fills an Unpacked accumulator, setting component flags only for parts actually
 * present. unpackedWithKeyZoom then turns that accumulator into one style tagged with the
 * message's zoom. The file also keeps one shared default style and a lazily built table of
 * component-free defaults per zoom and kind, made by unpacking empty key-zoom messages. The copy
 * helpers make new styles with another tile zoom, or with fill or strokes dropped per the off
 * bits, reusing the rest of the source style.
 */
#include "tiles/model_style.h"

#include <array>
#include <climits>
#include <mutex>

#include "base/string_printf.h"
#include "platform/foundation/exception.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/pb_array.h"
#include "tiles/model_style_conversions.h"
#include "tiles/model_style_icon.h"

using krvcore::model::ColorMatrix;
using krvcore::model::MakeColorMatrixWithPBArray;
using krvcore::model::MakeSimpleStroke;
using krvcore::model::MakeStrokeFromStrokeStyle;
using krvcore::model::MakeTextStyleFromLabelStyle;
using krvcore::model::Stroke;
using krvcore::model::TextBoxStyle;
using krvcore::model::TextStyle;

KRVModelStyle::KRVModelStyle(uint8_t componentFlags, uint8_t offBits,
                             std::vector<uint32_t> fillColors, std::vector<Stroke> strokes,
                             TextStyle textStyle, TextBoxStyle textBoxStyle, Stroke arrowStyle,
                             std::shared_ptr<KRVModelStyleIcon> icon, uint32_t blurColor,
                             ColorMatrix colorTransformMatrix, int32_t zPlane, int32_t tileZoom)
    : componentFlags_(componentFlags),
      offBits_(offBits),
      fillColors_(std::move(fillColors)),
      strokes_(std::move(strokes)),
      textStyle_(textStyle),
      textBoxStyle_(std::move(textBoxStyle)),
      arrowStyle_(std::move(arrowStyle)),
      icon_(std::move(icon)),
      blurColor_(blurColor),
      colorTransformMatrix_(std::move(colorTransformMatrix)),
      zPlane_(zPlane),
      tileZoom_(tileZoom) {}

// Delegates with off bits 0 and an empty colour matrix, so hasColorTransformMatrix is false for
// styles made this way.
KRVModelStyle::KRVModelStyle(uint8_t componentFlags, std::vector<uint32_t> fillColors,
                             std::vector<Stroke> strokes, TextStyle textStyle,
                             TextBoxStyle textBoxStyle, Stroke arrowStyle,
                             std::shared_ptr<KRVModelStyleIcon> icon, uint32_t blurColor,
                             int32_t zPlane, int32_t tileZoom)
    : KRVModelStyle(componentFlags, 0, std::move(fillColors), std::move(strokes), textStyle,
                    std::move(textBoxStyle), std::move(arrowStyle), std::move(icon), blurColor,
                    ColorMatrix(), zPlane, tileZoom) {}

namespace {

// Absent sub-messages read as their defaults.
template <typename Message>
std::shared_ptr<Message> OrDefault(std::shared_ptr<Message> message) {
  // Lets the Unpack functions read every field of a missing sub-message as its default, so an
  // empty key zoom still yields a style.
  return message ? message : Message::message();
}

std::vector<Stroke> StrokesFromArray(const KRVx_PBArray* array) {
  std::vector<Stroke> strokes;
  if (array == nullptr) return strokes;
  for (const auto& object : array->objects()) {
    // Entries that are not stroke styles are skipped rather than failing the whole array.
    if (auto strokeStyle = std::dynamic_pointer_cast<KRVx_TVBCStrokeStyle>(object)) {
      strokes.push_back(MakeStrokeFromStrokeStyle(*strokeStyle));
    }
  }
  return strokes;
}

// Everything one kind of a key-zoom message fills in, starting from the empty style.
struct Unpacked {
  // flags and offBits become the style's componentFlags and offBits unchanged.
  uint8_t flags = 0;
  uint8_t offBits = 0;
  std::vector<uint32_t> fillColors;
  std::vector<Stroke> strokes;
  TextStyle textStyle;
  TextBoxStyle textBoxStyle;
  Stroke arrow;
  std::shared_ptr<KRVModelStyleIcon> icon;
  uint32_t blurColor = 0;
  ColorMatrix matrix;
  int32_t zPlane = 0;

  // Replaces any earlier strokes; the strokes flag is set only when at least one stroke survived.
  void setStrokes(const KRVx_PBArray* array) {
    strokes = StrokesFromArray(array);
    if (!strokes.empty()) flags |= KRVModelStyle::kComponentStrokes;
  }
  // Appends, so every call adds a colour; each Unpack function here calls it at most once.
  void setFill(uint32_t color) {
    fillColors.push_back(color);
    flags |= KRVModelStyle::kComponentFillColors;
  }
};

void UnpackArea(const KRVx_TVBCAreaStyle& area, Unpacked& out) {
  if (area.hasFillColorArgb()) out.setFill(area.fillColorArgb());
  out.setStrokes(area.strokeStyleArray().get());
  out.zPlane = area.zPlane();
  // Only areas can turn strokes and fill off separately; the other kinds set both bits at once.
  if (area.strokeOff()) out.offBits |= KRVModelStyle::kOffBitStrokes;
  if (area.fillOff()) out.offBits |= KRVModelStyle::kOffBitFill;
}

void UnpackLabel(const KRVx_TVBCLabelStyle& label, Unpacked& out) {
  if (label.hasFont()) {
    out.textStyle = MakeTextStyleFromLabelStyle(label);
    out.flags |= KRVModelStyle::kComponentTextStyle;
  }
  if (label.hasTextBoxStyle()) {
    auto box = OrDefault(label.textBoxStyle());
    auto rasters = box->labelBoxRasterArray();
    // A text box with rasters takes an icon instead of the outline stroke and fill colour; either
    // way, the text box flag is set.
    if (rasters && rasters->count() > 0) {
      out.textBoxStyle.box_icon_ = KRVModelStyleIcon::unpackedWithIconStyles(*rasters);
    } else {
      out.textBoxStyle.stroke_ =
          MakeSimpleStroke(box->textBoxOutlineColor(), box->textBoxOutlineWidth());
      out.textBoxStyle.fill_color_ = box->textBoxFillColor();
    }
    out.flags |= KRVModelStyle::kComponentTextBoxStyle;
  }
  auto icons = label.iconArray();
  if (icons && icons->count() > 0) {
    out.icon = KRVModelStyleIcon::unpackedWithIconStyles(*icons);
    out.flags |= KRVModelStyle::kComponentIcon;
  }
  out.zPlane = label.zPlane();
  if (label.off()) out.offBits = KRVModelStyle::kOffBitsAll;
}

void UnpackLine(const KRVx_TVBCLineStyle& line, Unpacked& out) {
  out.setStrokes(line.strokeStyleArray().get());
  if (line.hasArrowColorArgb()) {
    out.arrow = MakeSimpleStroke(line.arrowColorArgb(), line.arrowWidth());
    out.flags |= KRVModelStyle::kComponentArrowStyle;
  }
  out.zPlane = line.zPlane();
  if (line.off()) out.offBits = KRVModelStyle::kOffBitsAll;
}

void UnpackShader(const KRVx_TVBCShaderOpStyle& shader, Unpacked& out) {
  if (shader.hasWaterGradientStyle()) {
    auto water = OrDefault(shader.waterGradientStyle());
    // The water colours come without alpha; they are drawn opaque.
    if (water->hasBlurColorRgb()) {
      // For example, 0x336699 becomes 0xFF336699.
      out.blurColor = water->blurColorRgb() | 0xFF000000u;
      out.flags |= KRVModelStyle::kComponentBlurColor;
    }
    if (water->hasFillColorRgb()) out.setFill(water->fillColorRgb() | 0xFF000000u);
  }
  out.zPlane = shader.zPlane();
  if (shader.off()) out.offBits = KRVModelStyle::kOffBitsAll;
}

void UnpackVolume(const KRVx_TVBCVolumeStyle& volume, Unpacked& out) {
  if (volume.hasFillColorArgb()) out.setFill(volume.fillColorArgb());
  if (volume.hasHighlightedEdgeColorArgb()) {
    // Strokes start empty here, so the highlighted edge becomes the volume's only stroke.
    out.strokes.push_back(
        MakeSimpleStroke(volume.highlightedEdgeColorArgb(), volume.highlightedEdgeWidth()));
    out.flags |= KRVModelStyle::kComponentStrokes;
  }
  out.zPlane = volume.zPlane();
  if (volume.off()) out.offBits = KRVModelStyle::kOffBitsAll;
}

void UnpackRaster(const KRVx_TVBCRasterStyle& raster, Unpacked& out) {
  // Rasters set no component flag; a non-empty matrix is what hasColorTransformMatrix reports.
  if (auto matrix = raster.colorTransformMatrixArray()) {
    out.matrix = MakeColorMatrixWithPBArray(*matrix);
  }
  out.zPlane = raster.zPlane();
  if (raster.off()) out.offBits = KRVModelStyle::kOffBitsAll;
}

constexpr int32_t kFirstDefaultZoom = 1;
constexpr int32_t kLastDefaultZoom = 22;
// Style kinds run 1..6, so the last kind also sizes the table's inner dimension.
constexpr uint64_t kLastStyleType = KRVStyleTypeRaster;

}  // namespace

std::shared_ptr<KRVModelStyle> KRVModelStyle::unpackedWithKeyZoom(const KRVx_TVBCKeyZoom& keyZoom,
                                                                  uint64_t type) {
  Unpacked out;
  switch (type) {
    case KRVStyleTypeArea:
      UnpackArea(*OrDefault(keyZoom.areaStyle()), out);
      break;
    case KRVStyleTypeLabel:
      UnpackLabel(*OrDefault(keyZoom.labelStyle()), out);
      break;
    case KRVStyleTypeLine:
      UnpackLine(*OrDefault(keyZoom.lineStyle()), out);
      break;
    case KRVStyleTypeShader:
      UnpackShader(*OrDefault(keyZoom.shaderOpStyle()), out);
      break;
    case KRVStyleTypeVolume:
      UnpackVolume(*OrDefault(keyZoom.volumeStyle()), out);
      break;
    case KRVStyleTypeRaster:
      UnpackRaster(*OrDefault(keyZoom.rasterStyle()), out);
      break;
    default:
      return nullptr;
  }
  // The style's tile zoom is the key zoom's own zoom, not one supplied by the caller.
  return std::make_shared<KRVModelStyle>(
      out.flags, out.offBits, std::move(out.fillColors), std::move(out.strokes), out.textStyle,
      std::move(out.textBoxStyle), std::move(out.arrow), std::move(out.icon), out.blurColor,
      std::move(out.matrix), out.zPlane, keyZoom.zoom());
}

std::shared_ptr<KRVModelStyle> KRVModelStyle::defaultStyle() {
  // A function-local static, created once even when first calls are concurrent, and handed to
  // every caller as the same object.
  static const std::shared_ptr<KRVModelStyle> style = std::make_shared<KRVModelStyle>(
      0, 0, std::vector<uint32_t>{}, std::vector<Stroke>{}, TextStyle{}, TextBoxStyle{}, Stroke{},
      nullptr, 0, ColorMatrix(), INT32_MAX, kKRVModelStyle_ClientGeneratedZoom);
  return style;
}

std::shared_ptr<KRVModelStyle> KRVModelStyle::defaultStyleForZoom(int32_t zoom, uint64_t type) {
  // Out-of-range zooms and kinds return null before the table is touched, so the indexing below
  // stays within 22 by 6.
  if (zoom < kFirstDefaultZoom || zoom > kLastDefaultZoom || type < KRVStyleTypeArea ||
      type > kLastStyleType) {
    return nullptr;
  }
  using Table =
      std::array<std::array<std::shared_ptr<KRVModelStyle>, kLastStyleType>, kLastDefaultZoom>;
  // Filled once on first use by unpacking empty key zooms, so each entry has no components and
  // carries the zoom it was built for.
  static const Table table = [] {
    Table made;
    for (int32_t z = kFirstDefaultZoom; z <= kLastDefaultZoom; ++z) {
      KRVx_TVBCKeyZoom keyZoom;
      keyZoom.setZoom(z);
      for (uint64_t kind = KRVStyleTypeArea; kind <= kLastStyleType; ++kind) {
        made[z - 1][kind - 1] = unpackedWithKeyZoom(keyZoom, kind);
      }
    }
    return made;
  }();
  return table[zoom - 1][type - 1];
}

namespace {

// Only flags, fills, strokes and zoom vary; everything else, including the icon pointer, comes
// from the source style.
std::shared_ptr<KRVModelStyle> MakeCopy(const KRVModelStyle& style, uint8_t flags,
                                        std::vector<uint32_t> fillColors,
                                        std::vector<Stroke> strokes, int32_t tileZoom) {
  return std::make_shared<KRVModelStyle>(
      flags, style.offBits(), std::move(fillColors), std::move(strokes), style.textStyle(),
      style.textBoxStyle(), style.arrowStyle(), style.icon(), style.blurColor(),
      style.colorTransformMatrix(), style.zPlane(), tileZoom);
}

}  // namespace

std::shared_ptr<KRVModelStyle> KRVModelStyle::copyWithTileZoom(int32_t zoom) {
  // For the same zoom there is no copy; the caller shares this object.
  if (tileZoom_ == zoom) return shared_from_this();
  // The shared default style is everybody's: taking the zoom on itself would change it for
  // every holder and every later table.
  if (tileZoom_ == kKRVModelStyle_ClientGeneratedZoom && this != defaultStyle().get()) {
    tileZoom_ = zoom;
    return shared_from_this();
  }
  // Assigned zooms are never changed in place; the copy carries the same components.
  return MakeCopy(*this, componentFlags_, fillColors_, strokes_, zoom);
}

std::shared_ptr<KRVModelStyle> KRVModelStyle::copyHonoringOffBits() const {
  return copyHonoringOffBitsWithTileZoom(tileZoom_);
}

std::shared_ptr<KRVModelStyle> KRVModelStyle::copyHonoringOffBitsWithTileZoom(int32_t zoom) const {
  // With off bits 1 the strokes go; with 2 or 3 the fill goes and the strokes stay, since both
  // values include the fill bit. Any value without the fill bit, 0 included, drops the strokes.
  if (fillOff()) {
    return MakeCopy(*this, componentFlags_ & ~kComponentFillColors, {}, strokes_, zoom);
  }
  return MakeCopy(*this, componentFlags_ & ~kComponentStrokes, fillColors_, {}, zoom);
}

std::string KRVModelStyle::description() const {
  // The pointer identifies the object, so two styles with equal values still print differently.
  return krvcore::utils::krvutils::KRVx_StringPrintf(
      "KRVModelStyle %p: flags:%X strokes:%zu zPlane:%d zoom:%d", static_cast<const void*>(this),
      unsigned{componentFlags_}, strokes_.size(), zPlane_, tileZoom_);
}
