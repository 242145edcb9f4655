#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "labels/gl_base_label_batch.h"
#include "labels/same_texture_glyph_batch.h"
#include "model/point_2d.h"

namespace krvcore {
namespace vector {

// What every text batch shares: which labels it holds, how their glyph groups are spread over
// sub-batches of one texture and pass, how changes of a label's text are found, and the origin
// that keeps vertex coordinates small. Labels join and leave in two stages: AddLabel and
// RemoveLabel only note the change; the glyph groups move at the next PrepareToDraw. A label
// given up and taken back before then never leaves the sub-batches, so it is drawn once.
class GLLabelTextBatch : public GLBaseLabelBatch {
 public:
  // The origin moves to the camera's target once the target is farther than this.
  static constexpr float kMaxOriginDistance = 1000000.0f;

  // What the batch last saw of a label's text.
  struct LabelVersion {
    enum Result : int32_t { kUnchanged = 0, kReAdd = 1, kRewriteQuads = 2 };
    explicit LabelVersion(GLLabel& label);
    Result Compare(GLLabel& label) const;

    uint64_t vertex_data_version = 0;
    std::vector<int32_t> text_versions;
    std::vector<int32_t> group_versions;
  };

  // The glyph groups of one layer (fills or outlines) in sub-batches by texture.
  class SubbatchManager {
   public:
    explicit SubbatchManager(GLLabelTextBatch* owner) : owner_(owner) {}
    void AddGlyphGroup(const base::reffed_ptr<GLLabel>& label,
                       const base::reffed_ptr<text::RenderableGlyphGroup>& group,
                       renderer::PassID pass);
    void RemoveGlyphGroupsForLabel(const base::reffed_ptr<GLLabel>& label);
    void RewriteQuadsForLabel(const base::reffed_ptr<GLLabel>& label);
    // Drops the sub-batches that hold no label, with their entities.
    void Cleanup(renderer::EntityRenderer* renderer, const renderer::Behavior* behavior);
    bool PrepareToDraw(renderer::EntityRenderer* renderer, const base::reffed_ptr<Camera>& camera,
                       bool camera_changed, const renderer::Behavior* behavior);
    void SetOrigin(const model::Point2D& origin);
    void InvalidateOrigin();
    const std::multimap<base::reffed_ptr<renderer::TextureState>,
                        base::reffed_ptr<SameTextureGlyphBatch>>&
    sub_batches() const {
      return sub_batches_;
    }

   private:
    GLLabelTextBatch* const owner_;
    std::multimap<base::reffed_ptr<renderer::TextureState>, base::reffed_ptr<SameTextureGlyphBatch>>
        sub_batches_;
    model::Point2D origin_;
  };

  GLLabelTextBatch(renderer::PassID strokes_pass, renderer::PassID outlines_pass);

  void AddLabel(const base::reffed_ptr<GLLabel>& label) override;
  bool RemoveLabel(const base::reffed_ptr<GLLabel>& label) override;
  bool PrepareToDraw(renderer::EntityRenderer* renderer, const base::reffed_ptr<Camera>& camera,
                     bool camera_changed, GLLabel::RenderingFlags flags,
                     const renderer::Behavior* behavior) override;
  void InvalidateAllLabelCoordinates() override;
  void RemoveNonRenderableLabels() override;

  void SetOrigin(const model::Point2D& origin);
  const model::Point2D& origin() const { return origin_; }
  const SubbatchManager& strokes() const { return strokes_; }
  const SubbatchManager& outlines() const { return outlines_; }
  const std::set<base::reffed_ptr<GLLabel>>& labels_in_batch() const { return labels_in_batch_; }
  renderer::PassID strokes_pass() const { return strokes_pass_; }
  renderer::PassID outlines_pass() const { return outlines_pass_; }

  virtual base::reffed_ptr<SameTextureGlyphBatch> CreateEmptySubBatch(
      const base::reffed_ptr<renderer::TextureState>& texture, renderer::PassID pass) const = 0;
  virtual void InternalAddLabel(const base::reffed_ptr<GLLabel>& label);
  virtual void InternalRemoveLabel(const base::reffed_ptr<GLLabel>& label);

 protected:
  ~GLLabelTextBatch() override = default;

 private:
  SubbatchManager strokes_;
  SubbatchManager outlines_;
  std::set<base::reffed_ptr<GLLabel>> labels_to_add_;
  std::set<base::reffed_ptr<GLLabel>> labels_to_remove_;
  std::set<base::reffed_ptr<GLLabel>> labels_in_batch_;
  model::Point2D origin_;
  std::map<base::reffed_ptr<GLLabel>, LabelVersion> versions_;
  const renderer::PassID strokes_pass_;
  const renderer::PassID outlines_pass_;
};

}  // namespace vector
}  // namespace krvcore
