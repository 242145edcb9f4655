#pragma once

#include <memory>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "labels/callout_arrow_position.h"
#include "labels/callout_image_label_state.h"
#include "labels/callout_options.h"
#include "labels/callout_rank_calculator.h"
#include "labels/callout_shared_state.h"
#include "model/point_2d.h"
#include "model/rectangle_2d.h"
#include "vector/camera.h"

class KRVCallout;

namespace krvcore {
namespace vector {

class LabelingParams;

// Chooses where a callout goes: a ground point and an arrow position, ranked by the callout
// rank calculator.
class CalloutStrategy : public base::ReferenceCounted {
 public:
  // A candidate must beat an acceptable one by more than this.
  static constexpr int kCandidateMargin = 50;
  // Above this threshold a strategy searches further when following the user with look-ahead.
  static constexpr int kFollowingThreshold = 999;
  // Small images up to this camera zoom.
  static constexpr float kSmallSizeMaximumZoom = 14.0f;

  struct StrategyParams {
    const KRVCallout* callout = nullptr;
    const CalloutRankCalculator* calculator = nullptr;
    base::reffed_ptr<CalloutSharedState> shared_state;
    // What the shared state held when the search began; candidates are ranked against it.
    std::shared_ptr<const CalloutSharedState::Snapshot> state;
    CalloutImageLabelState previous_state;
    base::reffed_ptr<Camera> camera;
    bool camera_moving = false;
    bool following_user = false;
    bool has_look_ahead = false;
    bool small_size = false;
    CalloutOptions options;
  };

  struct StrategyResult {
    model::Point2D ground_point;
    CalloutArrowPosition arrow_position = 0;
    int rank = kCalloutRankBadRank;
    model::Rectangle2D frame;
    model::Rectangle2D second_frame;
    bool found = false;
    bool small_size = false;
    bool secondary = false;
  };

  explicit CalloutStrategy(const CalloutOptions& options) : options_(options) {}

  virtual StrategyResult FindCalloutPosition(const KRVCallout* callout,
                                             const CalloutImageLabelState& state,
                                             const CalloutRankCalculator& calculator,
                                             const base::reffed_ptr<CalloutSharedState>& shared,
                                             const base::reffed_ptr<LabelingParams>& params) const;
  virtual StrategyResult FindCalloutPosition(const StrategyParams& params) const = 0;
  virtual bool ShouldHideCallout(const StrategyParams& params) const;
  virtual bool FindStartPointAndArrowPosition(const StrategyParams& params, model::Point2D* point,
                                              CalloutArrowPosition* arrow) const;

  // Whether a candidate of rank candidate replaces a result of rank current.
  static bool CandidateReplaces(int candidate, int current);
  // 999 while following the user with look-ahead, else 0: above it the search goes on.
  static int AcceptanceThreshold(const StrategyParams& params);

  const CalloutOptions& options() const { return options_; }
  CalloutOptions& mutable_options() { return options_; }

 protected:
  ~CalloutStrategy() override = default;

  static void EvaluateCalloutPlacement(const StrategyParams& params, const model::Point2D& point,
                                       CalloutArrowPosition arrow, StrategyResult* result);
  static void FindOptimalGroundPointAndArrowPosition(
      const StrategyParams& params, const std::vector<model::Point2D>& points,
      const std::vector<CalloutArrowPosition>& arrows, StrategyResult* result);
  static std::vector<CalloutArrowPosition> AllArrowPositionsExcept(const CalloutOptions& options,
                                                                   CalloutArrowPosition arrow);

 private:
  CalloutOptions options_;
};

}  // namespace vector
}  // namespace krvcore
