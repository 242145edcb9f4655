// The live map's frames: the demo's map view (western Europe at zoom 5) over the demo's map
// server, 1024 x 768 points, at screen scales 1 and 2. Once the map is ready and the pan's tiles
// are in the caches, a scripted pan of 120 frames (60 steps east, 60 back) is drawn, each frame
// the renderer's whole step, finished. Prints, per scale:
// - the median and p95 frame time, against baselines of the same run on the same framebuffer:
//   a clear and finish, and a clear and read-back;
// - where a frame's time goes: the main thread submitting it (and how much of that is its own CPU
//   time), the wait for the rasteriser's threads to finish it, and the CPU time of every thread
//   of the process over the frame, for the median frame and the p95 frame;
// - the draw calls and indices a frame;
// - the overdraw: fragments shaded per screen pixel, counted by a second run of this program
//   that compiles every fragment shader to add one to the red channel under an additive blend,
//   draws the same frames and sums the channel.
// - the presented frame: the renderer's step as the screen gets it, drawn, read back and handed
//   to the view's layer, timed on frames at the pan's last camera.
// Also prints a checksum of the pan's last frame, to compare drawings before and after a change.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/file_io_queue.h"
#include "bench/gl_draw_census.h"
#include "bench/served_map.h"
#include "mapview/camera_position.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/device.h"
#include "renderer/entity_renderer_view.h"
#include "renderer/gl_render_target.h"
#include "renderer/gl_scoped_context.h"
#include "renderer/gl_state.h"

namespace {

constexpr double kWidthPoints = 1024, kHeightPoints = 768;
constexpr int kFrames = 120;
// Points the camera moves east, then back, each frame.
constexpr double kStepPoints = 6;
constexpr int kPresentedFrames = 30;

// Where one frame's time went, in milliseconds.
struct FrameSplit {
  double total = 0;
  // The renderer's step on the main thread, GL calls included, and the CPU time that thread used.
  double submit = 0, submitCpu = 0;
  // glFinish: the software rasteriser's threads drawing what was submitted.
  double finish = 0;
  // CPU time of every thread of the process over the frame.
  double processCpu = 0;
};

struct FrameFigures {
  std::vector<double> frame, clearFinish, clearReadBack, presented;
  std::vector<FrameSplit> splits;
  uint64_t drawCalls = 0, indices = 0;
  double fragmentsPerPixel = 0;
  uint64_t checksum = 0;
  int width = 0, height = 0;
};

double Milliseconds(double from, double to) { return (to - from) * 1000; }

double CpuMilliseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The camera of pan step `i`: east for the first half, back for the second.
std::shared_ptr<KRVCameraPosition> PanCamera(int i) {
  const int along = i < kFrames / 2 ? i : kFrames - i;
  const double degreesPerPoint = 360.0 / (256.0 * std::exp2(bench::kServedZoom));
  return KRVCameraPosition::cameraWithLatitude(
      bench::kServedLatitude, bench::kServedLongitude + along * kStepPoints * degreesPerPoint,
      bench::kServedZoom);
}

uint64_t Checksum(const std::vector<uint8_t>& rgba) {
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t byte : rgba) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

// Draws the pan with the map view's renderer into its own framebuffer; with `figures` timed,
// else only to put every tile along the way into the caches. `counting` sums the red channel of
// every tenth frame.
bool Pan(bench::ServedMap& served, FrameFigures* figures, bool counting) {
  auto& view = *served.map->mapView();
  auto* target =
      dynamic_cast<krvcore::renderer::ios::GLRenderTarget*>(view.viewRenderTarget().get());
  if (target == nullptr || !view.renderer()) return false;
  std::vector<uint8_t> rgba;
  double countedPixels = 0, counted = 0;
  for (int i = 0; i <= kFrames; ++i) {
    served.map->setCamera(PanCamera(i));
    // What the main loop does between two frames (tile updates, label jobs).
    platform::RunLoop::main()->runFor(0.004);
    krvcore::renderer::GLScopedContext scope(view.context());
    if (!scope.is_current()) return false;
    const int width = target->width(), height = target->height();
    rgba.resize(static_cast<size_t>(width) * height * 4);
    auto* gl = krvcore::renderer::GLState::Current();
    target->set_present(false);
    const uint64_t calls = bench::Census().drawCalls, indices = bench::Census().indices;
    const double processCpu = CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadCpu = CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    const double start = bench::NowSeconds();
    view.renderer()->draw();
    const double submitted = bench::NowSeconds();
    const double submitCpu = CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - threadCpu;
    glFinish();
    const double drawn = bench::NowSeconds();
    const FrameSplit split{Milliseconds(start, drawn), Milliseconds(start, submitted), submitCpu,
                           Milliseconds(submitted, drawn),
                           CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - processCpu};
    target->set_present(true);
    if (figures == nullptr) continue;
    figures->width = width;
    figures->height = height;
    if (counting) {
      if (i % 10 != 0) continue;
      gl->BindFramebuffer(target->framebuffer());
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      for (size_t p = 0; p < rgba.size(); p += 4) counted += rgba[p];
      countedPixels += static_cast<double>(width) * height;
      continue;
    }
    figures->frame.push_back(Milliseconds(start, drawn));
    figures->splits.push_back(split);
    figures->drawCalls += bench::Census().drawCalls - calls;
    figures->indices += bench::Census().indices - indices;
    if (i == kFrames) {
      gl->BindFramebuffer(target->framebuffer());
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      figures->checksum = Checksum(rgba);
    }
    // The baselines on the same framebuffer; the next frame draws it whole again.
    gl->BindFramebuffer(target->framebuffer());
    gl->ClearColor({0.5f, 0.5f, 0.5f, 1});
    const double clearStart = bench::NowSeconds();
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    const double cleared = bench::NowSeconds();
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const double readBack = bench::NowSeconds();
    figures->clearFinish.push_back(Milliseconds(clearStart, cleared));
    figures->clearReadBack.push_back(Milliseconds(cleared, readBack));
  }
  if (counting && countedPixels > 0) figures->fragmentsPerPixel = counted / countedPixels;
  if (figures != nullptr && !counting) {
    krvcore::renderer::GLScopedContext scope(view.context());
    if (!scope.is_current()) return false;
    for (int i = 0; i < kPresentedFrames; ++i) {
      const double start = bench::NowSeconds();
      view.renderer()->draw();
      figures->presented.push_back(Milliseconds(start, bench::NowSeconds()));
    }
  }
  return true;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

// The frame at `share` of the frames sorted by time, with its split.
FrameSplit SplitAt(std::vector<FrameSplit> splits, double share) {
  if (splits.empty()) return {};
  std::sort(splits.begin(), splits.end(),
            [](const FrameSplit& a, const FrameSplit& b) { return a.total < b.total; });
  return splits[static_cast<size_t>(share * static_cast<double>(splits.size() - 1) + 0.5)];
}

void PrintSplit(const char* name, const FrameSplit& split) {
  std::printf("  %s frame %7.2f ms: submitting %6.2f ms (main thread CPU %6.2f), rasteriser "
              "finishing %6.2f ms; CPU of all threads %6.2f ms\n",
              name, split.total, split.submit, split.submitCpu, split.finish, split.processCpu);
}

// One scale's pan in this process: the map made, ready, the pan once to fill the caches, then
// drawn as measured. False, with the reason printed, when the map cannot be made.
bool MeasureScale(const std::string& url, double scale, bool counting, FrameFigures* figures) {
  bench::ScratchFolder data("map_frame_bench_data");
  bench::PointSDKAt(url, data.path());
  platform::Device::current()->setScreenScale(scale);
  auto served = bench::ServedMap::Make(kWidthPoints, kHeightPoints);
  if (!served.WaitReady()) {
    std::fprintf(stderr, "map_frame_bench: the map was not ready within 120 s\n");
    return false;
  }
  bool ok = Pan(served, nullptr, false);
  // The pan's tiles and labels settle.
  platform::RunLoop::main()->runFor(2);
  ok = ok && Pan(served, figures, counting);
  served.Destroy();
  KRVServices::resetForTest();
  KRVWaitForFileIOQueueWithTimeout(10);
  return ok;
}

// Runs this program again in counting mode for one scale and reads its figure.
double CountedOverdraw(const char* self, const std::string& url, double scale) {
  const std::string command = std::string("'") + self + "' --count " + std::to_string(scale) +
                              " '" + url + "'";
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  double value = -1;
  char line[256];
  while (std::fgets(line, sizeof line, child) != nullptr) {
    std::sscanf(line, "fragments per pixel %lf", &value);
  }
  pclose(child);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--count") == 0) {
    bench::Census().counting = true;
    FrameFigures figures;
    if (!MeasureScale(argv[3], std::atof(argv[2]), true, &figures)) return 1;
    std::printf("fragments per pixel %.4f\n", figures.fragmentsPerPixel);
    return 0;
  }
  bench::ScratchFolder serverCache("map_frame_bench_server");
  bench::ServerProcess server(bench::DemoGeodata, serverCache.path());
  if (server.url().empty()) {
    std::fprintf(stderr, "map_frame_bench: the map server did not start\n");
    return 1;
  }
  std::printf("map frames: the demo's map, %.0f x %.0f points, a pan of %d frames\n", kWidthPoints,
              kHeightPoints, kFrames);
  for (double scale : {1.0, 2.0}) {
    FrameFigures figures;
    if (!MeasureScale(server.url(), scale, false, &figures)) return 1;
    const double overdraw = CountedOverdraw(argv[0], server.url(), scale);
    const double median = Percentile(figures.frame, 0.5), p95 = Percentile(figures.frame, 0.95);
    const double finish = Percentile(figures.clearFinish, 0.5);
    const double readBack = Percentile(figures.clearReadBack, 0.5);
    const double frames = static_cast<double>(figures.frame.size());
    std::printf("scale %.0f (%d x %d pixels)\n", scale, figures.width, figures.height);
    std::printf("  frame median %7.2f ms  p95 %7.2f ms  (%.1f frames/s)\n", median, p95,
                median > 0 ? 1000 / median : 0.0);
    std::printf("  baseline clear + finish    %7.2f ms   ratio median %6.2f  p95 %6.2f\n", finish,
                median / finish, p95 / finish);
    std::printf("  baseline clear + read-back %7.2f ms   ratio median %6.2f  p95 %6.2f "
                "(target p95 <= 4 at scale 2)\n",
                readBack, median / readBack, p95 / readBack);
    const double presented = Percentile(figures.presented, 0.5);
    std::printf("  presented frame median %7.2f ms   ratio to clear + read-back %6.2f\n",
                presented, presented / readBack);
    PrintSplit("median", SplitAt(figures.splits, 0.5));
    PrintSplit("p95   ", SplitAt(figures.splits, 0.95));
    std::printf("  draw calls %.1f a frame, %.0f indices a frame\n", figures.drawCalls / frames,
                figures.indices / frames);
    std::printf("  overdraw %.2f fragments per pixel (target <= 2.0)\n", overdraw);
    std::printf("  last frame checksum %016llx\n",
                static_cast<unsigned long long>(figures.checksum));
    std::fflush(stdout);
  }
  return 0;
}
