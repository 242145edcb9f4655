#include "tools/tile_maker/demo_style_table.h"

#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/pb_mutable_array.h"

namespace tile_maker {

namespace {

// Stroke and outline widths travel in eighths of a pixel.
constexpr int32_t kEighthsPerPixel = 8;

// A dash element of the style travels in eighths of a pixel, and the client draws it half a
// pixel longer (a two-texel ramp of a quarter pixel each): a dash of n pixels is sent as
// 8n - 4. Sent as plain pixels, the border's whole period came out two pixels long, a blend.
constexpr int32_t DashElement(int32_t pixels) { return pixels * kEighthsPerPixel - 4; }

}  // namespace

DemoLook DemoLookForMapStyle(int32_t mapStyle) {
  return mapStyle == kMapStyleHybrid || mapStyle == kMapStyleTerrain ? DemoLook::kOverImagery
                                                                     : DemoLook::kMap;
}

std::shared_ptr<KRVx_TVBCMultiZoomStyle> DemoStyle(int32_t index, bool global, DemoLook look) {
  auto style = KRVx_TVBCMultiZoomStyle::message();
  style->setId_p(kDemoStyleIdBase + static_cast<uint64_t>(index));
  style->setGlobal(global);
  auto key = KRVx_TVBCKeyZoom::message();
  key->setZoom(0);
  auto stroke = [](uint32_t color, int32_t width) {
    auto s = KRVx_TVBCStrokeStyle::message();
    s->setColorArgb(color);
    s->setWidth(width * kEighthsPerPixel);
    return s;
  };
  const bool overImagery = look == DemoLook::kOverImagery;
  switch (index) {
    case kStyleWater:
    case kStyleSettlement:
      if (overImagery) {
        // Neither filled nor outlined: the client leaves such shapes out altogether.
        key->areaStyle()->setFillOff(true);
        key->areaStyle()->setStrokeOff(true);
      } else {
        key->areaStyle()->setFillColorArgb(index == kStyleWater ? kWaterColor : kSettlementColor);
      }
      break;
    case kStyleLand:
      // Over imagery the land keeps its coast and loses its fill.
      if (!overImagery) key->areaStyle()->setFillColorArgb(kLandColor);
      key->areaStyle()->strokeStyleArray()->addObject(
          stroke(overImagery ? kOverImageryCoastColor : kCoastColor, 1));
      break;
    case kStyleBorder: {
      auto s = stroke(overImagery ? kOverImageryBorderColor : kBorderColor, kBorderWidth);
      for (int32_t d : kBorderDash) s->dashArray()->addInt32(DashElement(d));
      key->lineStyle()->strokeStyleArray()->addObject(s);
      break;
    }
    case kStyleTrafficFast:
    case kStyleTrafficSlow:
    case kStyleTrafficJammed:
      key->lineStyle()->strokeStyleArray()->addObject(
          stroke(kTrafficColors[index - kStyleTrafficFast], kTrafficWidth));
      break;
    case kStyleCityLabel:
    case kStyleSearchResultLabel: {
      const bool city = index == kStyleCityLabel;
      if (overImagery) {
        key->labelStyle()->setTextColor(city ? kOverImageryCityTextColor
                                             : kOverImagerySearchResultTextColor);
        key->labelStyle()->setTextOutlineColor(kOverImageryCityTextOutlineColor);
      } else {
        key->labelStyle()->setTextColor(city ? kCityTextColor : kSearchResultTextColor);
        key->labelStyle()->setTextOutlineColor(kCityTextOutlineColor);
      }
      key->labelStyle()->font()->setTextSize(13);
      // The client takes a line's height as this share of the font's own; none would leave the
      // name a box of no height to place and to keep clear of others.
      key->labelStyle()->font()->setTextLeadingPercent(100);
      key->labelStyle()->font()->setOutlineWidth(2 * kEighthsPerPixel);
      break;
    }
  }
  style->keyZoomArray()->addObject(key);
  return style;
}

std::string DemoStyleTableURL(DemoLook look) {
  const char* name = look == DemoLook::kOverImagery ? "demo-over-imagery-" : "demo-";
  return "https://demo.invalid/styles/" + std::string(name) + std::to_string(kTileMakerEdition) +
         ".mzst";
}

std::shared_ptr<KRVx_TVBCMultiZoomStyleTable> DemoStyleTable(DemoLook look) {
  auto table = KRVx_TVBCMultiZoomStyleTable::message();
  for (int32_t i = 0; i < kDemoStyleCount; ++i) {
    table->multiZoomStyleArray()->addObject(DemoStyle(i, /*global=*/true, look));
  }
  return table;
}

}  // namespace tile_maker
