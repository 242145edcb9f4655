#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/gl_label_group_element.h"
#include "labels/icon_texture_cache.h"
#include "labels/label_theme.h"
#include "model/label_group.h"
#include "platform/foundation/run_loop.h"

class KRVGLLabelGroupWrapper;
class KRVModelStyle;
class KRVModelStyleIcon;
class KRVServerResource;
class KRVServerResourceManager;
class KRVStyleTable;

namespace krvcore {
namespace vector {

class GLLabel;

// The drawable form of one model label group: rows of measured elements, with icons fetched or
// composited into the icon atlases. An icon not at hand yet stands as a 25 x 25 placeholder until
// its resource arrives; then the group measures itself again and tells its owner. Its label owns
// it; it is used on the thread it was made or cloned for.
class GLLabelGroup {
 public:
  enum LabelType : int32_t { kLabelTypePoint = 0, kLabelTypeLine = 1 };
  enum Justification : int32_t { kJustifyCenter = 0, kJustifyLeft = 1, kJustifyRight = 2 };
  enum VerticalAlignment : int32_t { kAlignCenter = 0, kAlignTop = 1, kAlignBottom = 2 };
  using Row = std::vector<base::reffed_ptr<GLLabelGroupElement>>;

  GLLabelGroup(const model::LabelGroup& group, std::shared_ptr<const KRVStyleTable> style_table,
               int32_t zoom, LabelType label_type, float scale, const LabelTheme* theme,
               int32_t min_icon_height, bool text_suppressed,
               std::shared_ptr<KRVServerResourceManager> resource_manager,
               base::reffed_ptr<IconTextureCache> icon_cache,
               std::shared_ptr<platform::RunLoop> thread);
  virtual ~GLLabelGroup();
  GLLabelGroup(const GLLabelGroup&) = delete;
  GLLabelGroup& operator=(const GLLabelGroup&) = delete;

  // A copy for another thread sharing the elements, with every icon that reached the icon cache
  // meanwhile put in place of its placeholder. Owned by the caller.
  std::unique_ptr<GLLabelGroup> Clone(std::shared_ptr<platform::RunLoop> thread) const;
  // On the group's thread.
  void HandleResource(const std::shared_ptr<KRVServerResource>& resource);
  std::string StringValue() const;

  // Bits 1, 2, 3 give centred (0), left or top (1), right or bottom (2); others are reported.
  static int32_t JustificationFromJustificationBits(uint8_t bits);
  static int32_t VerticalAlignmentFromAlignmentBits(uint8_t bits);
  static bool IsTextValidForLabel(const std::string& text, const KRVModelStyle* style);
  // "cachekey://" and the layers with their colours, then the text when there is one.
  static std::string GetModelIconCacheKey(const KRVModelStyleIcon& icon, const std::string& text);

  base::reffed_ptr<GLLabelGroupElement> CreateGLLabelGroupForText(
      const model::LabelElement& element, const std::shared_ptr<const KRVModelStyle>& style);
  base::reffed_ptr<GLLabelGroupElement> CreateGLLabelGroupForTextBox(
      const std::string& text, const std::shared_ptr<const KRVModelStyle>& style);
  base::reffed_ptr<GLLabelGroupElement> CreateGLLabelGroupForIcon(
      const std::shared_ptr<const KRVModelStyleIcon>& icon);
  base::reffed_ptr<GLLabelGroupElement> CreateGLLabelGroupForBlank(
      const model::LabelElement& element);
  base::reffed_ptr<TextureAtlasIcon> FetchLayeredIcon(const KRVModelStyleIcon& icon,
                                                      const std::string& text,
                                                      const KRVModelStyle* style);
  base::reffed_ptr<TextureAtlasIcon> FetchNonLayeredIcon(const KRVModelStyleIcon& icon);
  int32_t GetTextElementFont(const KRVModelStyle* style) const;

  const std::vector<Row>& rows() const { return rows_; }
  int32_t justification() const { return justification_; }
  void set_justification(int32_t justification) { justification_ = justification; }
  int32_t vertical_alignment() const { return vertical_alignment_; }
  float width() const { return width_; }
  float height() const { return height_; }
  float top_overhang() const { return top_overhang_; }
  float bottom_overhang() const { return bottom_overhang_; }
  float scale() const { return scale_; }
  int32_t min_icon_height() const { return min_icon_height_; }
  GLLabel* owner() const { return owner_; }
  void set_owner(GLLabel* owner) { owner_ = owner; }
  const std::set<std::string>& pending_keys() const { return pending_keys_; }
  // Fetches of this group's icons are still out.
  bool HasPendingIcons() const;
  const std::shared_ptr<KRVGLLabelGroupWrapper>& wrapper() const { return wrapper_; }

 private:
  // The copy of Clone, before its pending icons are looked at again.
  GLLabelGroup(const GLLabelGroup& other, std::shared_ptr<platform::RunLoop> thread);

  void ConfigureGroupElements(const model::LabelGroup& group);
  void CalculateDimensions();
  // Swaps placeholders whose icon is at hand now; true when any was swapped.
  bool UpdatePendingIcons(bool force);
  float IconScale(const KRVModelStyleIcon& icon) const;
  // The callback of this group's fetches.
  std::function<void(std::shared_ptr<KRVServerResource>)> ResourceCallback() const;

  std::vector<Row> rows_;
  int32_t justification_ = kJustifyCenter;
  int32_t vertical_alignment_ = kAlignCenter;
  float width_ = 0;
  float height_ = 0;
  float top_overhang_ = 0;
  float bottom_overhang_ = 0;
  std::shared_ptr<const KRVStyleTable> style_table_;
  int32_t zoom_;
  LabelType label_type_;
  float scale_;
  const LabelTheme* theme_;
  int32_t min_icon_height_;
  bool text_suppressed_;
  std::shared_ptr<KRVServerResourceManager> resource_manager_;
  base::reffed_ptr<IconTextureCache> icon_cache_;
  GLLabel* owner_ = nullptr;
  std::set<std::string> pending_keys_;
  std::shared_ptr<KRVGLLabelGroupWrapper> wrapper_;
  std::shared_ptr<platform::RunLoop> thread_;
};

}  // namespace vector
}  // namespace krvcore
