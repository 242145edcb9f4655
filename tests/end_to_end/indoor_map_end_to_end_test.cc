// Indoor maps on a public map view over the real service graph, fed on loopback by the demo's
// map server with a made-up hall: the display reports the hall in focus and its default level,
// whose floor plan comes with the base tiles and fills the footprint (projected here with the
// Web-Mercator formulas) with the level's background; a level change fetches that level's tiles
// from the indoor service, cross-fades into them under manual time, and nothing of the default
// level shows over it; a level below ground darkens the map around the hall; switching indoor
// maps off removes it all. Past the base map's deepest zoom even the default level comes from
// the indoor tiles.

#include <doctest/doctest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "indoor/floor_picker.h"
#include "indoor/indoor_display.h"
#include "indoor/indoor_map_view_hooks.h"
#include "mapview/colored_overlay_entity_provider.h"
#include "mapview/gl_view_snapshot.h"
#include "mapview/labels_entity_provider.h"
#include "mapview/map_view.h"
#include "mapview/screenshot.h"
#include "mapview/ui_settings.h"
#include "mapview/ui_settings_view.h"
#include "mapview/tiles_entity_provider.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/device.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"
#include "tests/end_to_end/map_server_graph.h"
#include "tools/tile_maker/demo_map_style.h"
#include "tools/tile_maker/tile_maker_test_support.h"
#include "tools/tile_maker/vector_tile_maker.h"
#include "uikit/collection_view_style_controller.h"
#include "uikit/color_group.h"

namespace indoor_map_end_to_end_cases {

namespace {

constexpr double kSize = 480;
constexpr double kZoom = 18;

// Web Mercator in points of the zoom (256 points a tile).
double WorldX(double lng, double zoom) { return (lng + 180) / 360 * 256 * std::exp2(zoom); }
double WorldY(double lat, double zoom) {
  const double phi = lat * std::numbers::pi / 180;
  return (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * 256 * std::exp2(zoom);
}

// One colour channel (0 red, 1 green, 2 blue) of 0xRRGGBBAA and of 0xAARRGGBB.
int Channel(uint32_t rgba, int c) { return static_cast<int>((rgba >> (24 - 8 * c)) & 0xFF); }
int ChannelARGB(uint32_t argb, int c) { return static_cast<int>((argb >> (16 - 8 * c)) & 0xFF); }
uint32_t ARGB(uint32_t rgba) { return 0xFF000000 | (rgba >> 8); }

class DisplayLog : public KRVIndoorDisplayDelegate {
 public:
  void didChangeActiveBuilding(const std::shared_ptr<KRVIndoorBuilding>& building) override {
    lines.push_back("building " + (building ? building->indoorID()->ServerString() : "-"));
  }
  void didChangeActiveLevel(const std::shared_ptr<KRVIndoorLevel>& level) override {
    lines.push_back("level " + (level ? level->indoorID()->ServerString() : "-"));
  }
  std::vector<std::string> lines;
};

struct IndoorMapView {
  explicit IndoorMapView(double cameraZoom = kZoom) : zoom(cameraZoom) {
    KRVIndoorMapViewHooks::registerWithMapView();
    graph.startWithActiveStyles();
    map = KRVMapView::mapWithFrame({0, 0, kSize, kSize},
                                   KRVCameraPosition::cameraWithLatitude(centerLat, centerLng,
                                                                         static_cast<float>(zoom)));
    REQUIRE(map);
    map->mapView()->setLabelingEnabled(false);
    REQUIRE(map->indoorDisplay());
    map->indoorDisplay()->setDelegate(log);
    window->addSubview(map);
    window->makeKeyAndVisible();
  }

  bool runUntil(const std::function<bool()>& condition) { return graph.runUntil(condition); }

  // The screen point of a coordinate, in points.
  std::pair<double, double> Project(double lat, double lng) const {
    return {WorldX(lng, zoom) - WorldX(centerLng, zoom) + kSize / 2,
            WorldY(lat, zoom) - WorldY(centerLat, zoom) + kSize / 2};
  }
  // 0xRRGGBBAA of the last capture at a point given in points.
  uint32_t Pixel(std::pair<double, double> point) const {
    const double s = image->scale();
    return image->rgbaAt(static_cast<int>(point.first * s), static_cast<int>(point.second * s));
  }
  void capture() {
    image = KRVImageFromSelfSnapshot(*map->mapView());
    REQUIRE(image);
  }
  // Points inside the projected footprint (a fifth of the way in from each corner) and points
  // outside it (ten points beyond each side).
  std::vector<std::pair<double, double>> Inside() const {
    const auto [x0, y1] = Project(hall.south, hall.west);
    const auto [x1, y0] = Project(hall.north, hall.east);
    const double dx = (x1 - x0) / 5, dy = (y1 - y0) / 5;
    return {{x0 + dx, y0 + dy}, {x1 - dx, y0 + dy}, {x0 + dx, y1 - dy}, {x1 - dx, y1 - dy}};
  }
  std::vector<std::pair<double, double>> Outside() const {
    const auto [x0, y1] = Project(hall.south, hall.west);
    const auto [x1, y0] = Project(hall.north, hall.east);
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    return {{x0 - 10, my}, {x1 + 10, my}, {mx, y0 - 10}, {mx, y1 + 10}};
  }
  // Every inside point shows the colour.
  bool FootprintIs(uint32_t argb) {
    capture();
    for (const auto& p : Inside()) {
      if (!end_to_end::Near(Pixel(p), argb, 4)) return false;
    }
    return true;
  }
  // The share of the last capture's pixels of the footprint, less a band of three points along
  // its sides (where the level's outline runs), that show the colour.
  double FootprintShare(uint32_t argb) const {
    const auto [x0, y1] = Project(hall.south, hall.west);
    const auto [x1, y0] = Project(hall.north, hall.east);
    const double s = image->scale();
    size_t count = 0, all = 0;
    for (int y = static_cast<int>((y0 + 3) * s); y < static_cast<int>((y1 - 3) * s); ++y) {
      for (int x = static_cast<int>((x0 + 3) * s); x < static_cast<int>((x1 - 3) * s); ++x) {
        ++all;
        if (end_to_end::Near(image->rgbaAt(x, y), argb, 4)) ++count;
      }
    }
    REQUIRE(all > 0);
    return static_cast<double>(count) / static_cast<double>(all);
  }
  std::shared_ptr<KRVMapIndoorCrossFade> fade() const {
    return std::static_pointer_cast<KRVTilesEntityProvider>(map->mapView()->tilesEntityProvider())
        ->tileUpdaterBehavior()
        ->indoor_tile_animation();
  }
  std::shared_ptr<KRVIndoorLevel> Level(size_t index) const {
    const auto building = map->indoorDisplay()->activeBuilding();
    REQUIRE(building);
    return building->levels().at(index);
  }
  bool Requested(const std::string& levelID) const {
    for (const auto& line : graph.maps.log()) {
      if (line.find(" level " + levelID) != std::string::npos) return true;
    }
    return false;
  }

  const double zoom;
  const tile_maker::IndoorBuilding hall = tile_maker::TestHall();
  const double centerLat = (hall.south + hall.north) / 2;
  const double centerLng = (hall.west + hall.east) / 2;
  end_to_end::MapServerGraph graph{tile_maker::IslandWithBuildings({hall})};
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, kSize, kSize});
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<DisplayLog> log = std::make_shared<DisplayLog>();
  std::shared_ptr<platform::Image> image;
};

uint32_t LevelColor(const tile_maker::IndoorBuilding& hall, size_t index) {
  return hall.levels[index].backgroundArgb;
}

}  // namespace

TEST_CASE_FIXTURE(IndoorMapView, "Floor plans of the hall in focus, their levels and the dimming") {
  REQUIRE(map->indoorEnabled());
  // Focus: the hall under the camera, with its default level.
  REQUIRE(runUntil([&] { return map->indoorDisplay()->activeBuilding() != nullptr; }));
  const auto building = map->indoorDisplay()->activeBuilding();
  CHECK(building->indoorID()->ServerString() == hall.id);
  REQUIRE(map->indoorDisplay()->activeLevel());
  CHECK(map->indoorDisplay()->activeLevel()->indoorID()->ServerString() ==
        hall.levels[hall.defaultLevelIndex].id);
  CHECK(log->lines == std::vector<std::string>{"building " + hall.id,
                                               "level " + hall.levels[hall.defaultLevelIndex].id});

  // The default level's floor plan comes with the base tiles: its background fills the
  // footprint the formulas project, with no indoor tile asked for; remember how the
  // surroundings look. The footprint spans several tiles, which arrive one by one: the corners
  // can show the floor while a tile between them still shows its parent's land.
  const auto ground = static_cast<size_t>(hall.defaultLevelIndex);
  REQUIRE(runUntil([&] {
    return FootprintIs(LevelColor(hall, ground)) &&
           FootprintShare(LevelColor(hall, ground)) > 0.97 &&
           end_to_end::Near(Pixel(Outside()[0]), tile_maker::kLandColor, 4);
  }));
  CHECK_FALSE(Requested(hall.levels[ground].id));
  std::vector<uint32_t> around;
  for (const auto& p : Outside()) around.push_back(Pixel(p));

  // The gallery: its tiles come from the indoor service, and its background fills the
  // footprint the formulas project, and nothing around it; once it has faded in, nothing of the
  // ground floor shows over it.
  map->indoorDisplay()->setActiveLevel(Level(2));
  REQUIRE(runUntil([&] {
    return Requested(hall.levels[2].id) && FootprintIs(LevelColor(hall, 2)) &&
           FootprintShare(LevelColor(hall, 2)) > 0.97 && !fade()->inProgress();
  }));
  capture();
  for (size_t i = 0; i < Outside().size(); ++i) CHECK(Pixel(Outside()[i]) == around[i]);
  CHECK(FootprintShare(LevelColor(hall, ground)) == 0);
  CHECK(log->lines.back() == "level " + hall.levels[2].id);

  // Back to the ground floor, then up again with both floors' tiles cached: under manual time
  // the gallery fades in over the ground floor and lands after 0.3 s.
  map->indoorDisplay()->setActiveLevel(Level(ground));
  REQUIRE(runUntil([&] { return FootprintIs(LevelColor(hall, ground)); }));
  {
    platform::ManualTimeScope time;
    // Each frame is captured at once: the capture shows what that frame drew.
    auto frame = [&](double ms) {
      time.advanceMillis(ms);
      platform::RunLoop::main()->runUntilIdle();
      capture();
    };
    const auto fade = this->fade();
    REQUIRE(fade);
    map->indoorDisplay()->setActiveLevel(Level(2));
    for (int i = 0; i < 3 && !fade->inProgress(); ++i) frame(16);
    REQUIRE(fade->inProgress());
    // Some frame of the fade shows the two floors blended: the ground floor fading out and the
    // gallery fading in at once (alphas 1 - t and t, one drawn over the other), over the land
    // beneath them, which shows through while both are partly transparent.
    const auto over = [](int top, double alpha, double below) {
      return alpha * top + (1 - alpha) * below;
    };
    const auto blended = [&](uint32_t drawnPixel) {
      for (int step = 5; step <= 95; ++step) {
        const double t = step / 100.0;
        for (const bool galleryOnTop : {false, true}) {
          bool matches = true;
          for (int c = 0; c < 3; ++c) {
            const int from = ChannelARGB(LevelColor(hall, ground), c);
            const int to = ChannelARGB(LevelColor(hall, 2), c);
            const double land = ChannelARGB(tile_maker::kLandColor, c);
            const double expected = galleryOnTop ? over(to, t, over(from, 1 - t, land))
                                                 : over(from, 1 - t, over(to, t, land));
            matches = matches && std::abs(Channel(drawnPixel, c) - expected) <= 6;
          }
          if (matches) return true;
        }
      }
      return false;
    };
    bool sawBlend = false;
    for (int i = 0; i < 5 && fade->inProgress(); ++i) {
      frame(50);
      sawBlend = sawBlend || blended(Pixel(Inside()[0]));
    }
    CHECK(sawBlend);
    for (int i = 0; i < 4 && fade->inProgress(); ++i) frame(100);
    CHECK_FALSE(fade->inProgress());
    // The frame that ended the fade already shows the gallery alone: the ground floor, made
    // plain again, is not drawn back over it.
    for (const auto& p : Inside()) CHECK(end_to_end::Near(Pixel(p), LevelColor(hall, 2), 4));
    frame(16);
    for (const auto& p : Inside()) CHECK(end_to_end::Near(Pixel(p), LevelColor(hall, 2), 4));
  }

  // The lower hall lies below ground: the map around the hall darkens by half-opaque black,
  // the hall itself does not.
  map->indoorDisplay()->setActiveLevel(Level(0));
  const auto dimmed = [](uint32_t rgba) {
    uint32_t out = 0xFF000000;
    for (int c = 0; c < 3; ++c) {
      const double channel = Channel(rgba, c) * (1 - 127.0 / 255.0);
      out |= static_cast<uint32_t>(std::lround(channel)) << (16 - 8 * c);
    }
    return out;
  };
  REQUIRE(runUntil([&] {
    if (!FootprintIs(LevelColor(hall, 0))) return false;
    for (size_t i = 0; i < around.size(); ++i) {
      if (!end_to_end::Near(Pixel(Outside()[i]), dimmed(around[i]), 3)) return false;
    }
    return true;
  }));
  CHECK(map->mapView()->dimmingEntityProvider()->isEnabled());

  // Indoor maps off: no level's floor plan (the base map leaves the default one out), no
  // dimming, and the labels no longer ghosted.
  map->setIndoorEnabled(false);
  CHECK_FALSE(map->indoorEnabled());
  REQUIRE(runUntil([&] {
    capture();
    for (size_t i = 0; i < around.size(); ++i) {
      if (!end_to_end::Near(Pixel(Outside()[i]), ARGB(around[i]), 2)) return false;
    }
    return !end_to_end::Near(Pixel(Inside()[0]), LevelColor(hall, 0), 4);
  }));
  for (size_t level = 0; level < hall.levels.size(); ++level) {
    CAPTURE(level);
    CHECK(FootprintShare(LevelColor(hall, level)) == 0);
  }
  CHECK(log->lines.back() == "level -");
  auto labels = std::dynamic_pointer_cast<KRVLabelsEntityProvider>(
      map->mapView()->labelsEntityProvider());
  REQUIRE(labels);
  CHECK_FALSE(labels->labelUpdateDelegate());
  const auto& providers = map->mapView()->entityProviders();
  CHECK(std::find(providers.begin(), providers.end(), map->mapView()->dimmingEntityProvider()) ==
        providers.end());
}

namespace {

// The camera past the base map's deepest zoom, where the hall is larger than the view.
struct DeepIndoorMapView : IndoorMapView {
  DeepIndoorMapView() : IndoorMapView(tile_maker::kMaxZoom + 1.5) {}
};

// The zoom of a tile a log line of the map server names ("request 108: type 10 tile 19/…").
int LoggedTileZoom(const std::string& line) {
  const size_t tile = line.find(" tile ");
  REQUIRE(tile != std::string::npos);
  return std::stoi(line.substr(tile + 6));
}

}  // namespace

TEST_CASE_FIXTURE(DeepIndoorMapView,
                  "Past the base map's deepest zoom the default level comes from the indoor tiles") {
  REQUIRE(runUntil([&] { return map->indoorDisplay()->activeLevel() != nullptr; }));
  const tile_maker::IndoorLevel& ground = hall.levels[hall.defaultLevelIndex];
  REQUIRE(map->indoorDisplay()->activeLevel()->indoorID()->ServerString() == ground.id);
  // The view's corners lie inside the footprint and outside the room: the level's background.
  const std::vector<std::pair<double, double>> corners{
      {20, 20}, {kSize - 20, 20}, {20, kSize - 20}, {kSize - 20, kSize - 20}};
  REQUIRE(runUntil([&] {
    capture();
    return std::all_of(corners.begin(), corners.end(), [&](const auto& p) {
      return end_to_end::Near(Pixel(p), ground.backgroundArgb, 4);
    });
  }));
  // The ground floor came from the indoor service at the camera's tile zoom; the base map's
  // tiles were asked for no deeper than its deepest zoom, which the map magnifies.
  bool indoorDeeper = false, baseDeepest = false, baseDeeper = false;
  for (const auto& line : graph.maps.log()) {
    CAPTURE(line);
    if (line.starts_with("request 108: type 14 tile ")) {
      CHECK(line.ends_with(" level " + ground.id));
      indoorDeeper = indoorDeeper || LoggedTileZoom(line) == tile_maker::kMaxZoom + 1;
    } else if (line.starts_with("request 108: type 10 tile ")) {
      baseDeepest = baseDeepest || LoggedTileZoom(line) == tile_maker::kMaxZoom;
      baseDeeper = baseDeeper || LoggedTileZoom(line) > tile_maker::kMaxZoom;
    }
  }
  CHECK(indoorDeeper);
  CHECK(baseDeepest);
  CHECK_FALSE(baseDeeper);
}

namespace {

// The card the picker stands on, drawn here by a style controller of the settings the controls
// ask for, stretched between caps of 12 points to the picker's size at the screen's scale.
std::shared_ptr<platform::Image> CardOfSize(double width, double height, double scale) {
  auto s = KRVx_VNTCollectionViewStyleController::initWithCollectionView(nullptr);
  s->setShadowWidth(2);
  s->setBorderRadius(2);
  s->setShadowOffset({0, 1});
  s->setShadowColor({0, 0, 0, 0.2});
  s->setBorderWidth(scale > 1 ? 0.5 : 1.0);
  s->setCellStyle(2);
  auto card = KRVx_VNTCollectionViewStyleController::cellBackgroundImage(
      *s, 5, platform::IndexPath::forItem(0, 0), 3);
  REQUIRE(card);
  auto context = platform::BitmapContext::createRGB(static_cast<int>(width * scale),
                                                    static_cast<int>(height * scale));
  REQUIRE(context);
  context->scale(scale, scale);
  context->drawImage(*card->resizableWithCapInsets({12, 12, 12, 12}), {0, 0, width, height});
  return context->makeImage(scale);
}

// The main screen as large as the map's window for the scope, so that a capture of the screen
// holds the whole map.
struct ScreenOfMap {
  ScreenOfMap() : width(platform::Device::current()->screenWidth()),
                  height(platform::Device::current()->screenHeight()) {
    platform::Device::current()->setScreenSize(kSize, kSize);
  }
  ~ScreenOfMap() { platform::Device::current()->setScreenSize(width, height); }
  double width, height;
};

}  // namespace

TEST_CASE_FIXTURE(IndoorMapView, "The floor picker of the hall in focus: its rows, a tap and indoor off") {
  ScreenOfMap screen;
  REQUIRE(runUntil([&] { return map->indoorDisplay()->activeBuilding() != nullptr; }));
  const auto settingsView = map->settings()->settingsView();
  REQUIRE(runUntil([&] { return settingsView->floorPicker() != nullptr; }));
  // Placed as the controls are: 52 wide, 2 points left of the right margin of 10, its bottom at
  // the bottom margin (10, or 21 where the copyright text runs along the edge), three rows of
  // 18 + 22 points between insets of 2.5.
  const double rowHeight = 18 + 22;
  const double height = 3 * rowHeight + 5;
  const double bottom = settingsView->copyright() ? 21 : 10;
  const platform::Rect frame{kSize - 52 - 10 - 2, kSize - bottom - height, 52, height};
  std::shared_ptr<platform::Image> shot;
  // The holder fades in over 0.15 s, and takes no touches until it has: its alpha is 1 at once,
  // the fade is over when its animation is gone.
  const auto holder = settingsView->floorPickerHolder();
  REQUIRE(runUntil(
      [&] { return holder->alpha() == 1 && holder->layer()->animationKeys().empty(); }));
  shot = KRVScreenshot::screenshotOfScreen(window->screen(), true);
  REQUIRE(shot);
  const double s = shot->scale();
  const auto at = [&](double x, double y) {
    return shot->rgbaAt(static_cast<int>(x * s), static_cast<int>(y * s));
  };
  const auto rowTop = [&](size_t row) {
    return frame.minY() + 2.5 + static_cast<double>(row) * rowHeight;
  };
  // The short names B1, G and 1: glyph pixels, far from the row's ground, in each row's label
  // box; the default level's row (G) in the lightest grey of the selection.
  const platform::Color selection = KRVx_VNTColorGroup::greyColors()->lightestColor();
  for (size_t row = 0; row < 3; ++row) {
    CAPTURE(row);
    const uint32_t ground = at(frame.minX() + 3, rowTop(row) + 3);
    if (row == 1) {
      CHECK(std::abs(Channel(ground, 0) - static_cast<int>(std::lround(selection.red * 255))) <= 1);
    } else {
      CHECK(ground == 0xFFFFFFFF);
    }
    int glyph = 0;
    for (double y = rowTop(row) + 11; y < rowTop(row) + 29; y += 1 / s) {
      for (double x = frame.minX() + 4.5; x < frame.maxX() - 4.5; x += 1 / s) {
        if (std::abs(Channel(at(x, y), 0) - Channel(ground, 0)) > 80) ++glyph;
      }
    }
    CHECK(glyph > 10);
  }
  // Everywhere the card is opaque and no name or selection lies over it, the capture shows the
  // card itself.
  const auto card = CardOfSize(frame.size.width, frame.size.height, s);
  int compared = 0, differing = 0;
  for (int py = 0; py < card->pixelHeight(); ++py) {
    for (int px = 0; px < card->pixelWidth(); ++px) {
      const uint32_t expected = card->rgbaAt(px, py);
      if ((expected & 0xFF) != 0xFF) continue;
      const double y = py / s - 2.5;
      const double inRow = y - std::floor(y / rowHeight) * rowHeight;
      const bool label = inRow >= 10 && inRow < 30;
      if (label || (y >= rowHeight && y < 2 * rowHeight)) continue;
      ++compared;
      const uint32_t got = shot->rgbaAt(static_cast<int>(frame.minX() * s) + px,
                                        static_cast<int>(frame.minY() * s) + py);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(Channel(got, c) - Channel(expected, c)) > 2) {
          ++differing;
          break;
        }
      }
    }
  }
  CHECK(compared > 500);
  CHECK(differing == 0);

  // The card as the test computes it: opaque white filling the picker less 2 points on every
  // side, its corners rounded with a radius of 2, and the map showing through beyond it, darker
  // below the card (where its shadow falls) than above it. The map alone comes from the map
  // view's own frame, taken with the screen's once every tile is in.
  REQUIRE(runUntil([&] { return map->isSnapshotReady(); }));
  shot = KRVScreenshot::screenshotOfScreen(window->screen(), true);
  REQUIRE(shot);
  capture();
  const platform::Rect fill{frame.minX() + 2, frame.minY() + 2, frame.size.width - 4,
                            frame.size.height - 4};
  // Points from the card's rounded outline: negative inside (down to -2), positive outside.
  const auto fromCard = [&](double x, double y) {
    const double cx = std::clamp(x, fill.minX() + 2, fill.maxX() - 2);
    const double cy = std::clamp(y, fill.minY() + 2, fill.maxY() - 2);
    return std::hypot(x - cx, y - cy) - 2;
  };
  const auto sum = [](uint32_t rgba) {
    return Channel(rgba, 0) + Channel(rgba, 1) + Channel(rgba, 2);
  };
  // Inside by a point or more (away from the names and the selected row): white. Outside by
  // 0.4 points or more (the margin, and the corners a square card would fill): never lighter
  // than the map there.
  int white = 0, notWhite = 0, beyond = 0, lighter = 0;
  double above = 0, below = 0;
  int aboveCount = 0, belowCount = 0;
  for (double y = frame.minY() + 0.5 / s; y < frame.maxY(); y += 1 / s) {
    for (double x = frame.minX() + 0.5 / s; x < frame.maxX(); x += 1 / s) {
      const double d = fromCard(x, y);
      const uint32_t got = at(x, y), map = Pixel({x, y});
      const double inRow = std::fmod(y - frame.minY() - 2.5, rowHeight);
      const bool overlaid = (inRow >= 10 && inRow < 30) ||
                            (y >= rowTop(1) && y < rowTop(2));
      if (d <= -1 && !overlaid) {
        ++white;
        if (sum(got) < 3 * 253) ++notWhite;
      } else if (d >= 0.4) {
        ++beyond;
        if (sum(got) > sum(map) + 6) ++lighter;
        const bool middle = x > fill.minX() + 4 && x < fill.maxX() - 4;
        if (middle && y < fill.minY()) above += sum(map) - sum(got), ++aboveCount;
        if (middle && y > fill.maxY()) below += sum(map) - sum(got), ++belowCount;
      }
    }
  }
  CHECK(white > 1000);
  CHECK(notWhite == 0);
  CHECK(beyond > 100);
  CHECK(lighter == 0);
  REQUIRE(aboveCount > 0);
  REQUIRE(belowCount > 0);
  // Summed over the three channels: the shadow below darkens the map by 6 levels a channel or
  // more, and by 4 more than whatever falls above the card.
  CHECK(below / belowCount > 3 * 6);
  CHECK(below / belowCount > above / aboveCount + 3 * 4);

  // A finger's tap on the gallery's row, through the window as the screen delivers it, makes
  // the gallery active: the map server is asked for its tiles, and once the cross-fade is over
  // its background fills the footprint the formulas project.
  auto picker = std::dynamic_pointer_cast<KRVFloorPickerViewController>(settingsView->floorPicker());
  REQUIRE(picker);
  {
    platform::ManualTimeScope time;
    platform::TouchInjector touches{window};
    touches.tap({frame.minX() + frame.size.width / 2, rowTop(2) + rowHeight / 2});
  }
  CHECK(picker->selectedRow() == 2);
  REQUIRE(map->indoorDisplay()->activeLevel());
  CHECK(map->indoorDisplay()->activeLevel()->indoorID()->ServerString() == hall.levels[2].id);
  REQUIRE(runUntil([&] { return Requested(hall.levels[2].id) && FootprintIs(LevelColor(hall, 2)); }));

  // Indoor off: the picker goes with the focus.
  map->setIndoorEnabled(false);
  REQUIRE(runUntil([&] { return settingsView->floorPicker() == nullptr; }));
  CHECK(settingsView->floorPickerHolder()->subviews().empty());
}

}  // namespace indoor_map_end_to_end_cases
