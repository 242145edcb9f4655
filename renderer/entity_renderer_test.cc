/*
 * Exercises the renderer through recording doubles. Vertex data logs each draw and counts uploads
 * and frees, states log PreDraw and PostDraw with their neighbours, and scripted behaviours log
 * each step, all into one EventLog. Most cases use a fixture that binds one camera over the four
 * default passes, draws the first frame and clears the log, so each case starts at frame 1 with an
 * empty log. Checks rely on use counts, upload and free counters, and the exact order of logged
 * events. Time comes from a manual clock, so no case depends on the wall clock.
 */
#include "renderer/entity_renderer.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <thread>

#include "platform/foundation/time_source.h"
#include "renderer/block_based_behavior.h"
#include "renderer/ordered_render_bin.h"
#include "renderer/renderer_test_doubles.h"

namespace krvcore::renderer {
namespace {

using renderer_test::EventLog;
using renderer_test::RecordingGLCommands;
using renderer_test::RecordingState;
using renderer_test::RecordingVertexData;

// A renderer with its default bins and one camera over all four passes, on manual time.
struct RendererFixture {
  // The clock reads 1000 here, as the text case at the end shows.
  platform::ManualTimeScope time{0, 1000};
  ios::KRVx_Time clock;
  EventLog log;
  // Built with the fixture's clock, so it does not own it; declared after the clock and the log,
  // so it is destroyed before them.
  EntityRenderer renderer{&clock};
  base::reffed_ptr<RenderTarget> target = base::MakeReffed<ViewRenderTarget>(100, 50, 2.0f);
  base::reffed_ptr<Camera3D> camera = base::MakeReffed<Camera3D>(
      target, std::vector<PassID>{kPassStencil, kPassFBO, kPassOpaque, kPassTransparent}, 0.1f,
      20.0f, 1.0f);

  RendererFixture() {
    renderer.AddCamera(camera);
    // Binding the camera changes the bins, so this draws frame 1 even without force.
    renderer.Draw(false);
    log.clear();
  }

  // An entity drawing "draw <label>" in each pass, with one recording state per pass.
  base::reffed_ptr<Entity> MakeEntity(const std::string& label, std::vector<PassID> passes) {
    auto entity = base::MakeReffed<Entity>();
    for (PassID pass : passes) {
      // Each pass gets its own data object labelled "<label>/<pass>", the text logged as draw.
      entity->SetVertexData(base::MakeReffed<RecordingVertexData>(label + "/" + pass, &log), pass);
    }
    return entity;
  }
  RecordingVertexData* DataOf(const base::reffed_ptr<Entity>& entity, PassID pass) {
    return static_cast<RecordingVertexData*>(entity->GetVertexData(pass).get());
  }
};

TEST_CASE_FIXTURE(RendererFixture, "Draw only when something changed or when forced") {
  CHECK(renderer.frame() == 1);  // the camera binding drew the first frame
  SUBCASE("idle frame") {
    // Nothing was queued and nothing changed: no draw and no new frame.
    CHECK_FALSE(renderer.Draw(false));
    CHECK(renderer.frame() == 1);
    CHECK(log.empty());
  }
  SUBCASE("forced frame") {
    auto e = MakeEntity("e", {kPassOpaque});
    renderer.AddEntity(e);
    CHECK(renderer.Draw(false));
    log.clear();
    // The add drew frame 2; this forced frame 3 draws although nothing changed.
    CHECK(renderer.Draw(true));
    CHECK(renderer.frame() == 3);
    CHECK(log == EventLog{"draw e/kPassOpaque"});
  }
  SUBCASE("disabled renderer runs behaviours and applies operations but never draws") {
    renderer.set_enabled(false);
    auto e = MakeEntity("e", {kPassOpaque});
    renderer.AddEntity(e);
    auto behavior = base::MakeReffed<renderer_test::ScriptedBehavior>("b", "B", 0, 0, &log);
    renderer.AddBehavior(behavior);
    // Even forced, a disabled renderer draws nothing. The entity still took its bin's use, and the
    // behaviour still ran init, compute and commit.
    CHECK_FALSE(renderer.Draw(true));
    CHECK(e->use_count() == 1);
    CHECK(log == EventLog{"init b", "compute b", "commit b"});
    CHECK(renderer.frame() == 1);
  }
}

TEST_CASE_FIXTURE(RendererFixture, "Entities queued from another thread appear at the next frame") {
  auto e = MakeEntity("e", {kPassOpaque});
  std::thread producer([&] { renderer.AddEntity(e); });
  // join makes sure the add is queued before the frame reads the queue.
  producer.join();
  CHECK(e->use_count() == 0);  // nothing happens before the frame
  CHECK(renderer.Draw(false));
  CHECK(e->use_count() == 1);
  CHECK(log == EventLog{"draw e/kPassOpaque"});

  log.clear();
  std::thread remover([&] { renderer.RemoveEntity(e); });
  remover.join();
  // The removal changes a bin, so the frame counts as drawn though nothing is left to draw.
  CHECK(renderer.Draw(false));
  CHECK(log.empty());
  // The renderer bridges the removal until the start of the next frame.
  CHECK(e->use_count() == 1);
  CHECK(DataOf(e, kPassOpaque)->frees == 0);
  // This frame only gives up the bridged use, which is no change, so it returns false; the last
  // use goes and the data is freed once.
  CHECK_FALSE(renderer.Draw(false));
  CHECK(e->use_count() == 0);
  CHECK(DataOf(e, kPassOpaque)->frees == 1);
}

TEST_CASE_FIXTURE(RendererFixture, "Operations queued during a frame wait for the next one") {
  auto queued = MakeEntity("queued", {kPassOpaque});
  auto committed = MakeEntity("committed", {kPassOpaque});
  auto behavior = base::MakeReffed<renderer_test::ScriptedBehavior>("b", "B", 0, 0, &log);
  behavior->on_commit = [&](EntityRenderer* r) {
    // Acts only while frame 1 is being drawn; frame() still reads 1 during its commits.
    if (r->frame() != 1) return;
    r->AddEntity(queued);                             // next frame
    r->BehaviorAddEntity(behavior.get(), committed);  // this frame, after commit
    // BehaviorAddEntity only records the operation; the entity enters its bin after every commit.
    CHECK(committed->use_count() == 0);
  };
  renderer.AddBehavior(behavior);
  CHECK(renderer.Draw(false));
  CHECK(log == EventLog{"init b", "compute b", "commit b", "draw committed/kPassOpaque"});
  // Queued through AddEntity from inside the frame, it waits for the next ApplyPending.
  CHECK(queued->use_count() == 0);
  log.clear();
  CHECK(renderer.Draw(false));
  CHECK(log ==
        EventLog{"compute b", "commit b", "draw committed/kPassOpaque", "draw queued/kPassOpaque"});
}

TEST_CASE_FIXTURE(RendererFixture, "Entities enter the bins of their passes once each") {
  SUBCASE("two passes in two bins") {
    auto e = MakeEntity("e", {kPassTransparent, kPassOpaque});
    renderer.AddEntity(e);
    renderer.Draw(false);
    // One use per bin: the two passes belong to different default bins.
    CHECK(e->use_count() == 2);
    // Bins draw in their order, not in the entity's pass order.
    CHECK(log == EventLog{"draw e/kPassOpaque", "draw e/kPassTransparent"});
  }
  SUBCASE("two passes in one bin") {
    auto* bin = new OrderedRenderBin(std::vector<PassID>{"A", "B"});
    // This renderer gets no default bins, only this one, whose passes are the literal pointers
    // above.
    EntityRenderer own(&clock, false, {bin});
    // Writable, so that no compiler folds them into the equal string literals above (clang puts
    // constant character arrays in mergeable string sections).
    static char kA[] = "A";
    static char kB[] = "B";
    // Passes are identified by address: a bin built from other pointers to equal texts does
    // not own these passes.
    auto e = MakeEntity("e", {kA, kB});
    own.AddEntity(e);
    own.Draw(false);
    // The entity's pass pointers differ from the bin's, so no bin takes it.
    CHECK(e->use_count() == 0);
    auto* shared = new OrderedRenderBin(std::vector<PassID>{kA, kB});
    own.AddRenderBins({shared});
    own.AddEntity(e);
    own.Draw(false);
    // BinsOfPasses yields the shared bin once for both passes, hence a single use.
    CHECK(e->use_count() == 1);
    CHECK(shared->entity_count() == 1);
  }
  SUBCASE("pass without a bin is skipped") {
    static const char kNowhere[] = "kNowhere";
    auto e = MakeEntity("e", {kNowhere});
    renderer.AddEntity(e);
    // An add that reaches no bin is no change, so nothing is drawn.
    CHECK_FALSE(renderer.Draw(false));
    CHECK(e->use_count() == 0);
  }
}

TEST_CASE_FIXTURE(RendererFixture, "Moving or re-adding an entity within a frame uploads nothing") {
  auto e = base::MakeReffed<Entity>();
  auto data = base::MakeReffed<RecordingVertexData>("e", &log);
  e->SetVertexData(data, kPassOpaque);
  renderer.AddEntity(e);
  renderer.Draw(false);
  REQUIRE(data->uploads == 1);

  SUBCASE("removed and added again in one frame") {
    // Remove then add in one batch: the renderer's bridged use keeps the count above zero while
    // the entity leaves and re-enters its bin, so nothing is freed or uploaded again.
    renderer.RemoveEntity(e);
    renderer.AddEntity(e);
    CHECK(renderer.Draw(false));
    // The forced frame gives up the bridge, leaving the bin's single use.
    renderer.Draw(true);
    CHECK(data->uploads == 1);
    CHECK(data->frees == 0);
    CHECK(e->use_count() == 1);
  }
  SUBCASE("moved to another bin by a behaviour") {
    // The removal and the re-add are applied together after the commits, with the renderer's
    // bridged use held in between, so the data is neither freed nor uploaded again.
    auto mover = base::MakeReffed<ios::BlockBasedBehavior>("move", [&](EntityRenderer* r) {
      r->BehaviorRemoveEntity(nullptr, e);
      e->SetVertexData(data, kPassTransparent);  // entity in use: the use moves over
      e->SetVisibility(kPassOpaque, false);
      r->BehaviorAddEntity(nullptr, e);
      return true;
    });
    renderer.AddBehavior(mover);
    CHECK(renderer.Draw(false));
    renderer.Draw(true);
    CHECK(data->uploads == 1);
    CHECK(data->frees == 0);
  }
  SUBCASE("added and removed before a frame frees at the start of the following frame") {
    auto other = MakeEntity("other", {kPassOpaque});
    // Both in one batch: the entity enters its bin, uploading once, then leaves under a bridged
    // use, so the free waits for the next frame's start.
    renderer.AddEntity(other);
    renderer.RemoveEntity(other);
    renderer.Draw(false);
    CHECK(DataOf(other, kPassOpaque)->uploads == 1);
    CHECK(DataOf(other, kPassOpaque)->frees == 0);
    renderer.Draw(false);
    CHECK(DataOf(other, kPassOpaque)->frees == 1);
  }
}

TEST_CASE_FIXTURE(RendererFixture, "Cameras and render targets") {
  SUBCASE("adding a bound camera again changes nothing") {
    // The camera already shows on every bin it names, so binding it again is no change.
    renderer.AddCamera(camera);
    CHECK_FALSE(renderer.Draw(false));
  }
  SUBCASE("each target gets one frame start and end however many cameras share it") {
    RecordingGLCommands gl;
    auto second = base::MakeReffed<ViewRenderTarget>(10, 10, 1.0f);
    static const char kA[] = "kA";
    static const char kB[] = "kB";
    static const char kC[] = "kC";
    // Three bins and three cameras; the first two cameras share one render target.
    EntityRenderer own(
        &clock, false,
        {new OrderedRenderBin(kA), new OrderedRenderBin(kB), new OrderedRenderBin(kC)});
    own.AddCamera(base::MakeReffed<Camera3D>(target, std::vector<PassID>{kA}, 0.1f, 20.f, 1.f));
    own.AddCamera(base::MakeReffed<Camera3D>(target, std::vector<PassID>{kB}, 0.1f, 20.f, 1.f));
    own.AddCamera(base::MakeReffed<Camera3D>(second, std::vector<PassID>{kC}, 0.1f, 20.f, 1.f));
    CHECK(own.Draw(false));
    int starts = 0;
    int ends = 0;
    // In the recorded GL calls, a frame start shows as a clear and a frame end as unbinding the
    // vertex array.
    for (const std::string& call : gl.calls) {
      starts += call.rfind("clear 0x", 0) == 0;
      ends += call == "bindVertexArray 0";
    }
    // Two distinct targets give two starts and two ends, though three cameras are bound.
    CHECK(starts == 2);
    CHECK(ends == 2);
    // One viewport per bin, bracketed by its camera.
    CHECK(std::count(gl.calls.begin(), gl.calls.end(), "viewport 0 0 100 50") == 2);
    CHECK(std::count(gl.calls.begin(), gl.calls.end(), "viewport 0 0 10 10") == 1);
  }
}

TEST_CASE_FIXTURE(RendererFixture, "Entity states change only where the slot's object differs") {
  auto blend = base::MakeReffed<RecordingState>(kEntityStateBlend, "blend", &log);
  auto shader1 = base::MakeReffed<RecordingState>(kEntityStateShader, "shader1", &log);
  auto shader2 = base::MakeReffed<RecordingState>(kEntityStateShader, "shader2", &log);
  auto a = MakeEntity("a", {kPassOpaque});
  auto b = MakeEntity("b", {kPassOpaque});
  auto c = MakeEntity("c", {kPassOpaque});
  a->SetState(blend, kPassOpaque);
  a->SetState(shader1, kPassOpaque);
  b->SetState(blend, kPassOpaque);
  b->SetState(shader2, kPassOpaque);
  c->SetState(shader2, kPassOpaque);
  renderer.AddEntity(a);
  renderer.AddEntity(b);
  renderer.AddEntity(c);
  renderer.Draw(false);
  // Entity a brings shader1 and blend onto empty slots. Entity b keeps blend and swaps the shader.
  // Entity c keeps shader2 and empties the blend slot, so only a PostDraw runs there.
  CHECK(log == EventLog{"pre shader1 after none", "pre blend after none", "draw a/kPassOpaque",
                        "post shader1 before shader2", "pre shader2 after shader1",
                        "draw b/kPassOpaque", "post blend before none", "draw c/kPassOpaque"});
  // The state left by the last entity is still assumed at the first entity of the next frame.
  log.clear();
  renderer.Draw(true);
  // The next frame starts at a, whose shader1 replaces the shader2 left by c.
  CHECK(log.front() == "post shader2 before shader1");
  // Each state object was created once, however many entities and frames used it.
  CHECK(blend->created == 1);
  CHECK(shader2->created == 1);
}

TEST_CASE_FIXTURE(RendererFixture, "Destruction cleans up behaviours and frees every use") {
  auto e = MakeEntity("e", {kPassOpaque});
  auto behavior = base::MakeReffed<renderer_test::ScriptedBehavior>("b", "B", 0, 0, &log);
  {
    EntityRenderer own(&clock);
    own.AddCamera(camera);
    own.AddEntity(e);
    own.AddBehavior(behavior);
    own.Draw(false);
    own.RemoveEntity(e);
    own.AddEntity(e);
    own.Draw(false);
    CHECK(camera->use_count() == 8);  // four bins of each renderer
    log.clear();
  }
  // Destroying the renderer cleans up its behaviour and gives up every entity use, including the
  // bridge from the remove and add. Only the fixture's counts remain.
  CHECK(log == EventLog{"cleanup b"});
  CHECK(e->use_count() == 0);
  CHECK(DataOf(e, kPassOpaque)->frees == 1);
  CHECK(camera->use_count() == 4);
  CHECK(target->use_count() == 1);
}

// A shader state that keeps the matrices it was handed.
class MatrixRecordingShader : public RecordingState {
 public:
  MatrixRecordingShader() : RecordingState(kEntityStateShader, "shader", nullptr) {}
  // Counts each upload and keeps the last MVP it received.
  void CopyDataToGL(Entity*, Camera3D*, const math::Matrix4f& mvp, PassID) override {
    ++uploads;
    last_mvp = mvp;
  }
  int uploads = 0;
  math::Matrix4f last_mvp;
};

TEST_CASE_FIXTURE(RendererFixture, "Entity matrices are recomputed only when something moved") {
  auto e = MakeEntity("e", {kPassOpaque});
  auto shader = base::MakeReffed<MatrixRecordingShader>();
  e->SetState(shader, kPassOpaque);
  math::Matrix4f transform;
  transform.m[12] = 4;
  e->SetTransform(transform);
  renderer.AddEntity(e);
  renderer.Draw(false);
  // The cached products are the camera's VP times the transform and its view times the transform,
  // stamped with the camera's VP version.
  CHECK(e->MVPMatrix(kPassOpaque) == camera->vp_matrix() * transform);
  CHECK(e->MVMatrix(kPassOpaque) == camera->view_matrix() * transform);
  CHECK(shader->last_mvp == e->MVPMatrix(kPassOpaque));
  CHECK(e->CameraVPVersion(kPassOpaque) == camera->vp_version());

  // A cached matrix is kept while neither the camera nor the transform moved.
  e->FindPassInfo(kPassOpaque)->mvp_matrix.m[0] = 42;
  // The planted value survives a forced frame, so the cache was not recomputed.
  renderer.Draw(true);
  CHECK(e->MVPMatrix(kPassOpaque).m[0] == 42);
  // Either moving the camera or setting a new transform makes the next draw recompute the cached
  // matrices.
  SUBCASE("camera moved") {
    camera->SetLookAt({0, 0, 3}, {0, 0, 0}, {0, 1, 0});
    renderer.Draw(true);
  }
  SUBCASE("entity moved") {
    transform.m[13] = 2;
    e->SetTransform(transform);
    renderer.Draw(true);
  }
  CHECK(e->MVPMatrix(kPassOpaque) == camera->vp_matrix() * transform);
  // Three drawn frames give three uploads: the shader receives the matrix on every draw, cached or
  // not.
  CHECK(shader->uploads == 3);
}

TEST_CASE("The frames-per-second counter starts measuring at its first update") {
  FPSCounter counter;
  SUBCASE("the first update records the time only") {
    // The frame counted before the first update never becomes a rate; that update only records the
    // time.
    counter.OnFrameRendered();
    counter.Update(5000.0);  // long after boot
    CHECK(counter.fps() == 0);
    for (int i = 0; i < 6; ++i) counter.OnFrameRendered();
    counter.Update(5000.1);
    // Six frames in 0.1 s measure 60 per second; the expected value is 0.3 of that, 18.
    CHECK(counter.fps() == doctest::Approx(0.3 * 60));
  }
  SUBCASE("updates closer than a thirtieth of a second change nothing") {
    counter.Update(1.0);
    counter.OnFrameRendered();
    // 0.02 s since the last update is under a thirtieth of a second, so the rate stays 0.
    counter.Update(1.02);
    CHECK(counter.fps() == 0);
    counter.OnFrameRendered();
    counter.Update(1.05);
    // At 1.05 both frames count over 0.05 s, which is 40 per second; the expected value is 0.3 of
    // it, 12.
    CHECK(counter.fps() == doctest::Approx(0.3 * 2 / 0.05));
  }
  SUBCASE("a second without frames brings the rate down to what was drawn, 0 for nothing") {
    counter.Update(1.0);
    for (int i = 0; i < 6; ++i) counter.OnFrameRendered();
    counter.Update(1.1);
    REQUIRE(counter.fps() > 0);
    CHECK(counter.fpsAt(1.5) == counter.fps());
    // After six seconds without frames the rate reads 0.
    CHECK(counter.fpsAt(7.1) == 0);
    counter.OnFrameRendered();
    // One frame since the update at 1.1, read at 3.1, is one frame over two seconds: 0.5.
    CHECK(counter.fpsAt(3.1) == doctest::Approx(0.5));
  }
}

TEST_CASE_FIXTURE(RendererFixture, "The renderer text names its state") {
  // Frame 1 comes from the fixture's draw and the time from the manual clock; fps is 0 because the
  // counter has only recorded its first update.
  CHECK(renderer.StringValue() ==
        "<EntityRenderer: frame=1 time=1000.000000 fps=0.000000 enabled=1>");
}

}  // namespace
}  // namespace krvcore::renderer
