// Model styles read from key-zoom messages, their value types, off-bit copies and the
// interpolation between key zooms.

#include "tiles/model_style.h"

#include <doctest/doctest.h>

#include <limits>

#include "proto/messages/client_vector_style.pb.h"
#include "proto/pb_array.h"
#include "proto/pb_mutable_array.h"
#include "tiles/model_style_conversions.h"
#include "tiles/model_style_icon.h"

using krvcore::model::MakeSimpleStroke;
using krvcore::model::MakeStrokeFromStrokeStyle;
using krvcore::model::Stroke;
using krvcore::model::TextStyle;

namespace {

// Width and colour are always written; dashes and offset are written only when given, so the
// default case leaves them out of the message.
std::shared_ptr<KRVx_TVBCStrokeStyle> MakeStrokeStyle(uint32_t color, int32_t width,
                                                      std::initializer_list<int32_t> dashes = {},
                                                      int32_t offset = 0) {
  auto stroke = KRVx_TVBCStrokeStyle::message();
  stroke->setColorArgb(color);
  stroke->setWidth(width);
  if (dashes.size() > 0) stroke->setDashArray(KRVx_PBArray::arrayWithInt32s(dashes));
  if (offset != 0) stroke->setOrthogonalOffset(offset);
  return stroke;
}

// An icon style message with a URL and no scale or colours.
std::shared_ptr<KRVx_TVBCIconStyle> MakeIconStyle(const char* url) {
  auto icon = KRVx_TVBCIconStyle::message();
  icon->setIconUrl(url);
  return icon;
}

// A style built in code, for the interpolation cases.
std::shared_ptr<KRVModelStyle> MakeStyle(uint8_t flags, std::vector<uint32_t> fills,
                                         std::vector<Stroke> strokes, int32_t zoom,
                                         uint8_t offBits = 0, Stroke arrow = {},
                                         uint32_t blur = 0) {
  // Built with no icon, default text and box styles, a default colour matrix and z plane 7, which
  // the description test expects.
  return std::make_shared<KRVModelStyle>(flags, offBits, std::move(fills), std::move(strokes),
                                         TextStyle{}, krvcore::model::TextBoxStyle{}, arrow,
                                         nullptr, blur, krvcore::model::ColorMatrix(), 7, zoom);
}

// Goes through MakeSimpleStroke so that width_ follows the eighths, then sets the offset and
// dashes, which MakeSimpleStroke leaves out.
Stroke StrokeOf(uint32_t color, uint16_t widthEighths, int32_t offset = 0,
                std::vector<int16_t> dashes = {}) {
  Stroke stroke = MakeSimpleStroke(color, widthEighths);
  stroke.orthogonal_offset_eighths_ = offset;
  stroke.dashes_ = std::move(dashes);
  return stroke;
}

}  // namespace

TEST_CASE("Strokes compare every drawn field but the derived width and hash without dashes") {
  // Width 16 eighths, offset 4 and two dashes; each variant below changes one field of it.
  Stroke base = StrokeOf(0xFF112233, 16, 4, {3, 2});
  struct Case {
    const char* name;
    Stroke other;
    bool equal;
  };
  Stroke widthOnly = base;
  widthOnly.width_ = 99;  // derived from the eighths, never compared
  Stroke wider = base;
  wider.width_eighths_ = 17;
  Stroke dashed = base;
  dashed.dashes_ = {3, 3};
  Stroke capped = base;
  capped.end_caps_ = 1;
  Stroke shifted = base;
  shifted.orthogonal_offset_eighths_ = 5;
  // Only the change to width_ alone keeps the strokes equal, since operator== does not read it.
  const Case cases[] = {{"same", base, true},        {"width_ only", widthOnly, true},
                        {"width", wider, false},     {"dashes", dashed, false},
                        {"end caps", capped, false}, {"offset", shifted, false}};
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK((base == c.other) == c.equal);
  }
  // Dash values do not enter the hash, only their number.
  CHECK(base.Hash() == dashed.Hash());
  // The hash is worked by hand: colour, width 16, dash count 2, offset 4 and end caps 0, each
  // folded as 31 * h + x starting from 1.
  uint32_t expected = 1;
  for (uint32_t x : {0xFF112233u, 16u, 2u, 4u, 0u}) expected = 31 * expected + x;
  CHECK(base.Hash() == expected);
  // 16 eighths prints as width 2.00, and %X gives the colour in uppercase hex.
  CHECK(base.StringValue() ==
        "ColorARGB:0xFF112233 width:2.00 width_eights:16 dashes:2 endcaps:0 offset:4");
}

TEST_CASE("A stroke style reads its dash list only when every length can be drawn") {
  struct Case {
    const char* name;
    std::initializer_list<int32_t> dashes;
    std::vector<int16_t> expected;
  };
  // Each case gives the dash list written to the message and the dashes the stroke should keep. As
  // int16, 40000 becomes 40000 - 65536 = -25536 and 65536 becomes 0, so both of those lists are
  // read as solid.
  const Case cases[] = {
      {"solid", {}, {}},
      {"on and off", {6, 2, 1, 2}, {6, 2, 1, 2}},
      {"zero length", {6, 0}, {}},
      {"negative length", {-4, 2}, {}},
      // Narrowed to 16 bits these turn negative or zero.
      {"negative once narrowed", {40000, 2}, {}},
      {"zero once narrowed", {2, 65536}, {}},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    // Every case uses width 20 eighths (2.5 pixels) and offset -12, so only the dashes vary; the
    // negative offset passes through unchanged.
    Stroke stroke = MakeStrokeFromStrokeStyle(*MakeStrokeStyle(0xFF0000FF, 20, c.dashes, -12));
    CHECK(stroke.dashes_ == c.expected);
    CHECK(stroke.color_ == 0xFF0000FF);
    CHECK(stroke.width_eighths_ == 20);
    CHECK(stroke.width_ == doctest::Approx(2.5));
    CHECK(stroke.orthogonal_offset_eighths_ == -12);
    // These messages set no end caps, and the stroke keeps them at 0.
    CHECK(stroke.end_caps_ == 0);
  }
  // The width keeps its low 16 bits.
  CHECK(MakeSimpleStroke(1, 0x10008).width_eighths_ == 8);
}

TEST_CASE("Text styles convert the font and keep the default outline width") {
  // A default TextStyle has outline width 2.8 and size 0; the area subcase below shows that
  // unpacked styles with no label keep the same 2.8.
  TextStyle defaults;
  CHECK(defaults.outline_width_ == doctest::Approx(2.8));
  CHECK(defaults.size_ == 0);

  auto label = KRVx_TVBCLabelStyle::message();
  label->setTextColor(0xFF101010);
  label->setTextOutlineColor(0xFFEEEEEE);
  auto font = KRVx_TVBCFontStyle::message();
  font->setTextSize(0x10E);  // low 8 bits
  // 0x1F sets bits 0 to 4; the style keeps bits 0, 1, 2 and 4 and moves bit 3 to bit 5, giving
  // 0x37.
  font->setTextFlags(0x1F);
  // Percent and permille become ratios, so 120 gives 1.2 and 50 gives 0.05; outline width 12 comes
  // out as 1.5, the same as twelve eighths.
  font->setTextLeadingPercent(120);
  font->setTextTrackingPermille(50);
  font->setOutlineWidth(12);
  label->setFont(font);
  TextStyle style = krvcore::model::MakeTextStyleFromLabelStyle(*label);
  CHECK(style.color_ == 0xFF101010);
  CHECK(style.outline_color_ == 0xFFEEEEEE);
  CHECK(style.size_ == 0x0E);
  CHECK(style.attributes_ == 0x37);
  CHECK(style.leading_ratio_ == doctest::Approx(1.2));
  CHECK(style.tracking_ratio_ == doctest::Approx(0.05));
  CHECK(style.outline_width_ == doctest::Approx(1.5));

  // A plain copy compares equal and hashes alike.
  TextStyle copy = style;
  CHECK(copy == style);
  CHECK(copy.Hash() == style.Hash());
  copy.tracking_ratio_ = std::numeric_limits<float>::quiet_NaN();
  CHECK_FALSE(copy == copy);  // NaN never equal
  font->setTextFlags(0x8);    // bit 3 moves to bit 5
  CHECK(krvcore::model::MakeTextStyleFromLabelStyle(*label).attributes_ == 0x20);
}

TEST_CASE("Each kind of a key zoom unpacks its components, z plane and off bits") {
  // All subcases share one key zoom at zoom 12; each sets the message of its own kind and unpacks
  // it with that kind.
  auto keyZoom = KRVx_TVBCKeyZoom::message();
  keyZoom->setZoom(12);

  SUBCASE("an area with neither fill nor strokes has no components") {
    // An area with no fill and no strokes still gives a style, with no component flags and z plane
    // 0.
    keyZoom->setAreaStyle(KRVx_TVBCAreaStyle::message());
    auto style = KRVModelStyle::unpackedWithKeyZoom(*keyZoom, KRVStyleTypeArea);
    REQUIRE(style);
    CHECK(style->componentFlags() == 0);
    CHECK_FALSE(style->hasFillColors());
    CHECK(style->zPlane() == 0);
    CHECK(style->tileZoom() == 12);
    CHECK(style->textStyle().outline_width_ == doctest::Approx(2.8));
  }
  SUBCASE("an area with fill, strokes and both off bits") {
    auto area = KRVx_TVBCAreaStyle::message();
    area->setFillColorArgb(0x80FF0000);
    area->setStrokeStyleArray(KRVx_PBArray::arrayWithObjects(
        {MakeStrokeStyle(0xFF000001, 8), MakeStrokeStyle(0xFF000002, 16)}));
    area->setZPlane(4);
    area->setStrokeOff(true);
    area->setFillOff(true);
    keyZoom->setAreaStyle(area);
    auto style = KRVModelStyle::unpackedWithKeyZoom(*keyZoom, KRVStyleTypeArea);
    // Flags 3 are fill and strokes. Both off bits together give offBits 3, and the fill and
    // strokes are still unpacked even though they are off.
    CHECK(style->componentFlags() == 3);
    CHECK(style->fillColors() == std::vector<uint32_t>{0x80FF0000});
    REQUIRE(style->strokes().size() == 2);
    CHECK(style->strokes()[1].color_ == 0xFF000002);
    CHECK(style->zPlane() == 4);
    CHECK(style->offBits() == 3);
    CHECK(style->strokeOff());
    CHECK(style->fillOff());
  }
  SUBCASE("a label that is off still unpacks its font, box and icon") {
    auto label = KRVx_TVBCLabelStyle::message();
    label->setFont(KRVx_TVBCFontStyle::message());
    auto box = KRVx_TVBCTextBoxStyle::message();
    box->setTextBoxOutlineColor(0xFF00FF00);
    box->setTextBoxOutlineWidth(24);
    box->setTextBoxFillColor(0xFFFFFF00);
    label->setTextBoxStyle(box);
    label->setIconArray(KRVx_PBArray::arrayWithObjects({MakeIconStyle("poi.png")}));
    // A label's single off flag sets both off bits, as the offBits 3 check below shows.
    label->setOff(true);
    label->setZPlane(9);
    keyZoom->setLabelStyle(label);
    auto style = KRVModelStyle::unpackedWithKeyZoom(*keyZoom, KRVStyleTypeLabel);
    CHECK(style->offBits() == 3);
    // The font, the box and the icon each add a flag, and no fill or stroke flag is set.
    CHECK(style->componentFlags() == (4 | 8 | 32));
    CHECK(style->zPlane() == 9);
    REQUIRE(style->icon());
    CHECK(style->icon()->layers()[0]->URLString() == "poi.png");
    CHECK(style->textBoxStyle().fill_color_ == 0xFFFFFF00);
    // The box outline becomes a simple stroke from its colour and width in eighths; with no raster
    // entries, box_icon_ stays null.
    CHECK(style->textBoxStyle().stroke_ == MakeSimpleStroke(0xFF00FF00, 24));
    CHECK_FALSE(style->textBoxStyle().box_icon_);
  }
  SUBCASE("a label box drawn from rasters has no colour and no stroke") {
    auto label = KRVx_TVBCLabelStyle::message();
    auto box = KRVx_TVBCTextBoxStyle::message();
    box->setTextBoxFillColor(0xFFFFFF00);
    box->setTextBoxOutlineWidth(24);
    // A raster array makes box_icon_ take over: the fill colour and outline width set above are
    // dropped, and only the box flag 8 is set.
    box->setLabelBoxRasterArray(KRVx_PBArray::arrayWithObjects({MakeIconStyle("box.9.png")}));
    label->setTextBoxStyle(box);
    keyZoom->setLabelStyle(label);
    auto style = KRVModelStyle::unpackedWithKeyZoom(*keyZoom, KRVStyleTypeLabel);
    CHECK(style->componentFlags() == 8);
    REQUIRE(style->textBoxStyle().box_icon_);
    CHECK(style->textBoxStyle().fill_color_ == 0);
    CHECK(style->textBoxStyle().stroke_ == Stroke{});
    // Nothing is off here, so offBits stays 0.
    CHECK(style->offBits() == 0);
  }
  SUBCASE("a line with strokes and an arrow") {
    auto line = KRVx_TVBCLineStyle::message();
    line->setStrokeStyleArray(KRVx_PBArray::arrayWithObjects({MakeStrokeStyle(0xFF0000FF, 24)}));
    // The arrow colour and width become a simple stroke, which adds flag 16 to the stroke flag 2.
    line->setArrowColorArgb(0xFF00FF00);
    line->setArrowWidth(12);
    line->setZPlane(3);
    keyZoom->setLineStyle(line);
    auto style = KRVModelStyle::unpackedWithKeyZoom(*keyZoom, KRVStyleTypeLine);
    CHECK(style->componentFlags() == (2 | 16));
    CHECK(style->arrowStyle() == MakeSimpleStroke(0xFF00FF00, 12));
    CHECK(style->zPlane() == 3);
  }
  SUBCASE("water colours come without alpha and are made opaque") {
    auto shader = KRVx_TVBCShaderOpStyle::message();
    auto water = KRVx_TVBCWaterGradientStyle::message();
    water->setFillColorRgb(0x123456);
    water->setBlurColorRgb(0x654321);
    shader->setWaterGradientStyle(water);
    shader->setOff(true);
    keyZoom->setShaderOpStyle(shader);
    auto style = KRVModelStyle::unpackedWithKeyZoom(*keyZoom, KRVStyleTypeShader);
    // 0x123456 gains an opaque alpha byte to become 0xFF123456, and the blur colour likewise; the
    // shader's off flag sets both off bits.
    CHECK(style->fillColors() == std::vector<uint32_t>{0xFF123456});
    CHECK(style->blurColor() == 0xFF654321);
    CHECK(style->componentFlags() == (1 | 64));
    CHECK(style->offBits() == 3);
  }
  SUBCASE("a volume's edge becomes its one stroke") {
    auto volume = KRVx_TVBCVolumeStyle::message();
    volume->setFillColorArgb(0xFFAAAAAA);
    volume->setHighlightedEdgeColorArgb(0xFF222222);
    volume->setHighlightedEdgeWidth(8);
    keyZoom->setVolumeStyle(volume);
    auto style = KRVModelStyle::unpackedWithKeyZoom(*keyZoom, KRVStyleTypeVolume);
    CHECK(style->componentFlags() == 3);
    // The fill plus the edge stroke give flags 3; the edge keeps width 8 eighths, with no offset
    // and no dashes.
    CHECK(style->strokes() == std::vector<Stroke>{MakeSimpleStroke(0xFF222222, 8)});
  }
  SUBCASE("a raster carries its colour matrix without a flag") {
    auto raster = KRVx_TVBCRasterStyle::message();
    auto matrix = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeFloat);
    // This writes 20 floats with ones at 0, 6, 12 and 18; the Transform check below shows the
    // matrix leaves a colour unchanged.
    for (int i = 0; i < 20; ++i) matrix->addFloat(i % 6 == 0 ? 1.0f : 0.0f);
    raster->setColorTransformMatrixArray(matrix);
    keyZoom->setRasterStyle(raster);
    auto style = KRVModelStyle::unpackedWithKeyZoom(*keyZoom, KRVStyleTypeRaster);
    // The matrix sets no component flag; hasColorTransformMatrix reports it instead.
    CHECK(style->componentFlags() == 0);
    CHECK(style->hasColorTransformMatrix());
    CHECK(style->colorTransformMatrix().Transform(0x80402010u) == 0x80402010u);
    CHECK(style->zPlane() == -1);  // the raster's message default
  }
  SUBCASE("kinds outside 1..6 give no style") {
    // Kind 0 and kind 7 lie outside the accepted kinds, so no style is made.
    CHECK_FALSE(KRVModelStyle::unpackedWithKeyZoom(*keyZoom, KRVStyleTypeNone));
    CHECK_FALSE(KRVModelStyle::unpackedWithKeyZoom(*keyZoom, 7));
  }
}

TEST_CASE("Default styles are shared and made only for tile zooms 1..22 and kinds 1..6") {
  // defaultStyle returns the same shared object on every call, with no components, the largest z
  // plane and tile zoom -1.
  auto style = KRVModelStyle::defaultStyle();
  CHECK(style == KRVModelStyle::defaultStyle());
  CHECK(style->componentFlags() == 0);
  CHECK(style->zPlane() == std::numeric_limits<int32_t>::max());
  CHECK(style->tileZoom() == -1);
  CHECK_FALSE(style->hasColorTransformMatrix());

  // Zooms 1 and 22 and kinds 1 and 6 are the inclusive ends; zoom 0, zoom 23, kind 7 and kind 0
  // fall outside and give null.
  const struct {
    int32_t zoom;
    uint64_t type;
    bool made;
  } cases[] = {{1, 1, true},   {22, 6, true},  {0, 1, false},
               {23, 3, false}, {10, 7, false}, {10, 0, false}};
  for (const auto& c : cases) {
    CAPTURE(c.zoom);
    CAPTURE(c.type);
    auto made = KRVModelStyle::defaultStyleForZoom(c.zoom, c.type);
    REQUIRE(bool(made) == c.made);
    if (!made) continue;
    // A second request for the same zoom and kind returns the same object.
    CHECK(made == KRVModelStyle::defaultStyleForZoom(c.zoom, c.type));
    CHECK(made->tileZoom() == c.zoom);
    CHECK(made->componentFlags() == 0);
    // Raster defaults sit on z plane -1, and every other kind on 0.
    CHECK(made->zPlane() == (c.type == KRVStyleTypeRaster ? -1 : 0));
  }
}

TEST_CASE("Copies for a zoom and copies that honour off bits") {
  auto style =
      MakeStyle(1 | 2, {0xFF0000FF}, {StrokeOf(0xFF00FF00, 8)}, 10, KRVModelStyle::kOffBitStrokes);
  // Asking for the zoom a style already has returns that style itself.
  CHECK(style->copyWithTileZoom(10) == style);
  // A different zoom gives a new style with everything else copied, the off bits included.
  auto copy = style->copyWithTileZoom(12);
  CHECK(copy != style);
  CHECK(copy->tileZoom() == 12);
  CHECK(copy->strokes() == style->strokes());
  CHECK(copy->offBits() == style->offBits());

  // A style made by the client takes the first zoom it is given on itself.
  auto client = MakeStyle(1, {0xFF0000FF}, {}, kKRVModelStyle_ClientGeneratedZoom);
  CHECK(client->copyWithTileZoom(5) == client);
  CHECK(client->tileZoom() == 5);
  // The shared default style is held by every user: a zoom is given to a copy, never to it.
  auto shared = KRVModelStyle::defaultStyle();
  auto zoomed = shared->copyWithTileZoom(7);
  CHECK(zoomed != shared);
  CHECK(zoomed->tileZoom() == 7);
  CHECK(zoomed->zPlane() == shared->zPlane());
  CHECK(KRVModelStyle::defaultStyle()->tileZoom() == kKRVModelStyle_ClientGeneratedZoom);
  // Asking the shared default for its own zoom needs no copy and returns the style itself.
  CHECK(shared->copyWithTileZoom(kKRVModelStyle_ClientGeneratedZoom) == shared);

  // Strokes are off, so the copy drops the stroke flag and the stroke list but keeps the fills,
  // the zoom and the off bits.
  auto fillOnly = style->copyHonoringOffBits();
  CHECK(fillOnly->tileZoom() == 10);
  CHECK(fillOnly->componentFlags() == 1);
  CHECK(fillOnly->strokes().empty());
  CHECK(fillOnly->fillColors() == style->fillColors());
  CHECK(fillOnly->offBits() == KRVModelStyle::kOffBitStrokes);

  auto fillOff =
      MakeStyle(1 | 2, {0xFF0000FF}, {StrokeOf(0xFF00FF00, 8)}, 10, KRVModelStyle::kOffBitFill);
  // Fill is off, so the copy at zoom 15 keeps only the strokes.
  auto strokesOnly = fillOff->copyHonoringOffBitsWithTileZoom(15);
  CHECK(strokesOnly->tileZoom() == 15);
  CHECK(strokesOnly->componentFlags() == 2);
  CHECK_FALSE(strokesOnly->hasFillColors());
  CHECK(strokesOnly->strokes().size() == 1);
}

TEST_CASE("Interpolation mixes colours linearly and widths with the map scale") {
  SUBCASE("zoom 11 between key zooms 10 and 14") {
    // Flags 1, 2, 16 and 64 (fill, strokes, arrow and blur) are all set, so every mixed part is
    // checked.
    auto low = MakeStyle(1 | 2 | 16 | 64, {0xFF000000}, {StrokeOf(0xFF000000, 16, 8, {4, 4})}, 10,
                         0, MakeSimpleStroke(0xFF000000, 16), 0xFF000000);
    auto high = MakeStyle(1 | 2 | 16 | 64, {0xFFFFFFFF}, {StrokeOf(0xFFFFFFFF, 32, 24, {9, 9})}, 14,
                          0, MakeSimpleStroke(0xFFFFFFFF, 32), 0xFFFFFFFF);
    auto mid = KRVModelStyle::interpolatedStyleForTileZoom(11, *low, *high, true);
    CHECK(mid->tileZoom() == 11);
    // t = 0.25: 255 * 0.25 = 63.75, truncated.
    CHECK(mid->fillColors() == std::vector<uint32_t>{0xFF3F3F3F});
    CHECK(mid->blurColor() == 0xFF3F3F3F);
    REQUIRE(mid->strokes().size() == 1);
    const Stroke& stroke = mid->strokes()[0];
    // e = 1024 / 15360: 16 + 16 e = 17.07 and 8 + 16 e = 9.07, truncated.
    CHECK(stroke.width_eighths_ == 17);
    CHECK(stroke.width_ == doctest::Approx(17 / 8.0));
    CHECK(stroke.orthogonal_offset_eighths_ == 9);
    CHECK(stroke.dashes_ == std::vector<int16_t>{4, 4});  // the low style's dashes
    CHECK(stroke.color_ == 0xFF3F3F3F);
    // The arrow mixes like a stroke: its colour by t and its width from 16 to 32 by e, truncated
    // to 17.
    CHECK(mid->arrowStyle() == MakeSimpleStroke(0xFF3F3F3F, 17));
    // Like the dashes, the z plane is taken from the low style.
    CHECK(mid->zPlane() == low->zPlane());
  }
  SUBCASE("half way the channels are truncated") {
    auto low = MakeStyle(1, {0xFF000000}, {}, 10);
    auto high = MakeStyle(1, {0xFFFFFFFF}, {}, 12);
    // At t = 0.5 each colour channel is 127.5, truncated to 0x7F; off bits are not honoured here,
    // but none are set anyway.
    auto mid = KRVModelStyle::interpolatedStyleForTileZoom(11, *low, *high, false);
    CHECK(mid->fillColors() == std::vector<uint32_t>{0xFF7F7F7F});
  }
  SUBCASE("the low style's extra entries are kept, the high style's dropped") {
    auto low = MakeStyle(1 | 2, {0xFF000000, 0xFF111111, 0xFF222222},
                         {StrokeOf(1, 8), StrokeOf(2, 8)}, 10);
    auto high =
        MakeStyle(1 | 2, {0xFF0000FF}, {StrokeOf(3, 8), StrokeOf(4, 8), StrokeOf(5, 8)}, 12);
    // Only the first fill is mixed, with blue going from 0 to 255 at t = 0.5 to give 0x7F; the low
    // lists' lengths, 3 fills and 2 strokes, are kept.
    auto mid = KRVModelStyle::interpolatedStyleForTileZoom(11, *low, *high, true);
    CHECK(mid->fillColors() == std::vector<uint32_t>{0xFF00007F, 0xFF111111, 0xFF222222});
    CHECK(mid->strokes().size() == 2);
  }
  SUBCASE("honouring the low style's off bits drops that component") {
    auto low = MakeStyle(1 | 2, {0xFF000000}, {StrokeOf(1, 8)}, 10, KRVModelStyle::kOffBitFill);
    auto high = MakeStyle(1 | 2, {0xFFFFFFFF}, {StrokeOf(1, 8)}, 12);
    // When honoured, the low style's fill-off bit clears the fill flag and empties the fills,
    // while the off bits are still copied.
    auto honoured = KRVModelStyle::interpolatedStyleForTileZoom(11, *low, *high, true);
    CHECK(honoured->componentFlags() == 2);
    CHECK(honoured->fillColors().empty());
    CHECK(honoured->offBits() == KRVModelStyle::kOffBitFill);
    // When off bits are ignored, both components are mixed as usual.
    auto ignored = KRVModelStyle::interpolatedStyleForTileZoom(11, *low, *high, false);
    CHECK(ignored->componentFlags() == 3);
    CHECK(ignored->fillColors().size() == 1);
  }
  SUBCASE("zooms beyond the float range give defined widths") {
    auto low = MakeStyle(2, {}, {StrokeOf(1, 8)}, 10);
    auto high = MakeStyle(2, {}, {StrokeOf(1, 16)}, 400);
    // In float, 2^300 and 2^400 are infinity, so e is infinity over infinity, which is NaN, and
    // TruncToInt32 turns the mixed width into 0 rather than undefined behaviour.
    auto mid = KRVModelStyle::interpolatedStyleForTileZoom(300, *low, *high, true);
    CHECK(mid->strokes().size() == 1);
  }
}

TEST_CASE("Style descriptions name the flags, strokes, plane and zoom") {
  auto style = MakeStyle(3, {1}, {StrokeOf(1, 8)}, 12);
  const std::string text = style->description();
  // The text starts with the class name and the object's address, so only the tail is matched
  // exactly; zPlane 7 comes from MakeStyle.
  CHECK(text.rfind("KRVModelStyle 0x", 0) == 0);
  CHECK(text.find(": flags:3 strokes:1 zPlane:7 zoom:12") != std::string::npos);
}
