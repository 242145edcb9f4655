#pragma once

// Doubles for the renderer's tests: states, vertex data and behaviours that record what the
// frame loop asks of them, and a GL side that records its calls. Used only by test binaries.

#include <functional>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "base/string_printf.h"
#include "renderer/behavior.h"
#include "renderer/entity.h"
#include "renderer/entity_state.h"
#include "renderer/gl_commands.h"
#include "renderer/vertex_data.h"

namespace renderer_test {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::Behavior;
using krvcore::renderer::EntityRenderer;
using krvcore::renderer::EntityState;
using krvcore::renderer::RenderBin;
using krvcore::renderer::VertexData;

using EventLog = std::vector<std::string>;

// A GL state that records its transitions and the GL objects its use creates and frees.
class RecordingState : public EntityState {
 public:
  RecordingState(int32_t type, std::string label, EventLog* log)
      : EntityState(type), label_(std::move(label)), log_(log) {}
  // A refusal here makes UsingRef put the use count back to 0, so created counts only the uses
  // that were accepted.
  bool WillStartUsingResource() override {
    if (fail_) return false;
    ++created;
    return true;
  }
  void DidStopUsingResource() override { ++freed; }
  void PreDraw(EntityRenderer*, EntityState* previous) override {
    // A null neighbour prints as "none"; for example, the first state drawn logs "pre A after
    // none".
    Record("pre " + label_ + " after " + LabelOf(previous));
  }
  void PostDraw(EntityRenderer*, EntityState* next) override {
    Record("post " + label_ + " before " + LabelOf(next));
  }
  void set_fail(bool fail) { fail_ = fail; }
  const std::string& label() const { return label_; }

  // These counters are public so tests can read them directly; once every use has been given back
  // through UsingUnref, created equals freed.
  int created = 0;
  int freed = 0;

 private:
  // A null log drops the events, but the counters still change.
  void Record(const std::string& event) {
    if (log_ != nullptr) log_->push_back(event);
  }
  // Any non-null state passed to PreDraw or PostDraw must be a RecordingState, because the cast
  // does not check the type.
  static std::string LabelOf(EntityState* state) {
    return state != nullptr ? static_cast<RecordingState*>(state)->label_ : "none";
  }
  std::string label_;
  EventLog* log_;
  bool fail_ = false;
};

// Geometry whose draw call writes "draw <label>".
class RecordingVertexData : public VertexData {
 public:
  RecordingVertexData(std::string label, EventLog* log) : label_(std::move(label)), log_(log) {}
  bool WillStartUsingResource() override {
    if (fail_) return false;
    ++uploads;
    return true;
  }
  void DidStopUsingResource() override { ++frees; }
  void PreDraw(EntityRenderer*, RenderBin*) override {}
  // Draw is the only step of this double that logs, so its "draw <label>" lines fall between the
  // state lines.
  void Draw(EntityRenderer*) override {
    if (log_ != nullptr) log_->push_back("draw " + label_);
  }
  void PostDraw(EntityRenderer*) override {}
  void set_fail(bool fail) { fail_ = fail; }

  int uploads = 0;
  int frees = 0;

 private:
  std::string label_;
  EventLog* log_;
  bool fail_ = false;
};

// A behaviour whose answers are set by the test and whose steps are written to a log.
class ScriptedBehavior : public Behavior {
 public:
  ScriptedBehavior(std::string label, ID id, int32_t priority, uint32_t flags, EventLog* log)
      : Behavior(id, priority, flags), label_(std::move(label)), log_(log) {}
  // Each step logs "<step> <label>" and then returns the answer the test set; by default only
  // compute answers true.
  bool Initialize(EntityRenderer*) override { return Record("init", initialize_answer); }
  bool Cleanup(EntityRenderer*) override { return Record("cleanup", cleanup_answer); }
  bool Compute(EntityRenderer*) override { return Record("compute", compute_answer); }
  // on_commit runs before the commit is logged, so anything it logs or changes in the renderer
  // comes before "commit <label>".
  bool Commit(EntityRenderer* renderer) override {
    if (on_commit) on_commit(renderer);
    return Record("commit", commit_answer);
  }
  std::string StringValue() const override { return "<ScriptedBehavior>"; }

  bool initialize_answer = false;
  bool cleanup_answer = false;
  bool compute_answer = true;
  bool commit_answer = false;
  std::function<void(EntityRenderer*)> on_commit;

 private:
  // Unlike in the other doubles, log_ must not be null here.
  bool Record(const char* step, bool answer) {
    log_->push_back(std::string(step) + " " + label_);
    return answer;
  }
  std::string label_;
  EventLog* log_;
};

// The GL side as a list of calls.
class RecordingGLCommands : public krvcore::renderer::GLCommands {
 public:
  // Constructing this double routes GL calls to it; the destructor clears the current pointer even
  // if another instance was installed later.
  RecordingGLCommands() { GLCommands::SetCurrent(this); }
  ~RecordingGLCommands() override { GLCommands::SetCurrent(nullptr); }
  void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) override {
    calls.push_back(Print("viewport %d %d %d %d", x, y, w, h));
  }
  void SetClearColor(krvcore::math::Vector4f c) override {
    calls.push_back(Print("clearColor %g %g %g %g", c.x, c.y, c.z, c.w));
  }
  void SetClearStencil(int32_t v) override { calls.push_back(Print("clearStencil %d", v)); }
  // For example, Clear(0x4100) records "clear 0x4100".
  void Clear(uint32_t mask) override { calls.push_back(Print("clear 0x%x", mask)); }
  void SetCapabilityEnabled(uint32_t cap, bool on) override {
    calls.push_back(Print("%s 0x%x", on ? "enable" : "disable", cap));
  }
  void SetFrontFace(uint32_t mode) override { calls.push_back(Print("frontFace 0x%x", mode)); }
  void BindVertexArray(uint32_t name) override {
    calls.push_back(Print("bindVertexArray %u", name));
  }

  EventLog calls;

 private:
  // The arguments go straight to a printf-style formatter, so each one must match its conversion,
  // such as %d for int32_t and %u or %x for uint32_t.
  template <class... Args>
  static std::string Print(const char* format, Args... args) {
    return krvcore::utils::krvutils::KRVx_StringPrintf(format, args...);
  }
};

}  // namespace renderer_test
