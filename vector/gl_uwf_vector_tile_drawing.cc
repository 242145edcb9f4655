// Drawing side of the GL vector tile: its groups, the tile mask, the transform and the three
// stencil state machines.

#include <algorithm>
#include <cmath>
#include <limits>

#include "renderer/vector_map_passes.h"
#include "model/triangle_list_outlines.h"
#include "tiles/area.h"
#include "tiles/line.h"
#include "tiles/style_table.h"
#include "tiles/model_style.h"
#include "vector/gl_area_group.h"
#include "vector/gl_building_group.h"
#include "vector/gl_raster_group.h"
#include "vector/gl_stroke_layer.h"
#include "vector/gl_uwf_vector_tile.h"
#include "vector/gl_water_group.h"
#include "vector/tile_background_fill.h"
#include "vector/vector_map_resources.h"
#include "vector/vector_map_shared_resources.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::GLFeatureGroup;
using krvcore::vector::KRVVectorMapEntity;
namespace passes = krvcore::renderer::KRVVectorMap;

void KRVGLUWFVectorTile::buildEntitiesWithTileResources(
    const std::shared_ptr<KRVGLTileResources>& tileResources) {
  // Kept for the later calls that reach shared resources after the build: updateBackgroundFold,
  // updateIndoorStencil and updateTileStencil all return or skip their state changes while this is
  // null.
  tileResources_ = tileResources;
  // The layered groups come first because this step may pick backgroundFill_, which the checks
  // below can clear again.
  buildLayeredEntitiesFromLayers(tileResources);
  // Outlines need level backgrounds and zoom 18 or more; in overlay mode they go to the overlay
  // pass, otherwise to the high pass, as the outline test checks for zoom 17 and 18.
  if (!featureData_.indoor_level_backgrounds.empty() && coords_->zoom() >= 18) {
    buildIndoorLevelOutlinesForPass(overlayMode() ? passes::kPassIDOverlay : passes::kPassIDHigh,
                                    tileResources);
  }
  // The mask is built for the plain tile stencil and for the indoor-animation stencil alike; with
  // neither, tileMaskEntity_ is left as it is.
  if (needTileStencil_ || needTileStencilOnIndoorAnimations_) {
    tileMaskEntity_ = tileStencilEntityWithTileResources(tileResources);
  }
  // A background candidate survives only on a tile with a mask that is neither animating indoors
  // nor carrying level backgrounds, so updateBackgroundFold finds nothing to fold on the others.
  if (!tileMaskEntity_ || needTileStencilOnIndoorAnimations_ ||
      !featureData_.indoor_level_backgrounds.empty()) {
    backgroundFill_ = nullptr;
  }
  // needsIndoorStencil() picks the stencil style over the shadow style when both apply; the group
  // is only built when the tile has level backgrounds.
  if (!featureData_.indoor_level_backgrounds.empty() &&
      (needsIndoorStencil() || needsIndoorShadow())) {
    stencilGroup_ =
        buildIndoorLevelAreaForPass(passes::kPassIDLow, tileResources, needsIndoorStencil());
  }
}

void KRVGLUWFVectorTile::buildLayeredEntitiesFromLayers(
    const std::shared_ptr<KRVGLTileResources>& tileResources) {
  // Null tile resources or shared resources leave checkTileStencil null, and with it no stencil
  // state on areas and water and no background candidate.
  const auto& shared = tileResources ? tileResources->sharedResources() : nullptr;
  EntityStateRef checkTileStencil;
  if (needTileStencil_ && shared) checkTileStencil = shared->checkTileStencilForTileCoords(*coords_);

  // Groups are appended in a fixed order: areas, water, strokes, rasters, then outdoor and indoor
  // buildings; tests index layeredGroups() by this order.
  const auto& layers = featureData_.layered_features;
  std::vector<GroupRef> groups;
  const auto areas = layers.RangeForType(KRVFeatureTypeArea);
  krvcore::vector::GLAreaGroup::CreateGroups(areas.first, areas.second, *coords_, *styleTable_,
                                             tileResources, passes::kPassIDLow, nullptr, &groups);
  const auto shaders = layers.RangeForType(KRVFeatureTypeShader);
  krvcore::vector::GLWaterGroup::CreateGroups(shaders.first, shaders.second, *coords_, uiScale_,
                                              *styleTable_, tileResources, passes::kPassIDLow,
                                              &groups);
  // Areas and water draw only where the tile's mask is; the stroke layers take the state
  // themselves.
  if (checkTileStencil) {
    // Only the area and water groups exist at this point, so only they get the tile-stencil test
    // here.
    for (auto& group : groups) group->SetEntityState(checkTileStencil);
  }
  // The lowest area bin comes first, and the background is alone in it.
  if (checkTileStencil && areas.first != areas.second && !groups.empty() &&
      krvcore::vector::TileBackgroundFill(layers, *styleTable_, *coords_)) {
    // Only the first entity of the first group is a candidate, and only when it is on sublayer 0
    // and opaque; a translucent sea is therefore never taken.
    const auto& fills = static_cast<krvcore::vector::GLAreaGroup&>(*groups.front()).entities();
    if (!fills.empty() && fills.front()->z_ordering().sublayer == 0 && fills.front()->opaque()) {
      backgroundFill_ = fills.front();
    }
  }
  const auto lines = layers.RangeForType(KRVFeatureTypeLine);
  // The !needTileStencil_ argument lets the stroke layers choose their own stencil state; with the
  // tile stencil on, the tests find the check state on every stroke entity.
  krvcore::vector::GLStrokeLayerGroup::CreateGroups(lines.first, lines.second, *coords_,
                                                     nextMultiZoom_, *styleTable_, tileResources,
                                                     passes::kPassIDLow, !needTileStencil_,
                                                     &groups);
  const auto rasters = layers.RangeForType(KRVFeatureTypeRaster);
  krvcore::vector::GLRasterGroup::CreateGroups(rasters.first, rasters.second, *coords_,
                                               *styleTable_, tileResources, passes::kPassIDLow,
                                               overlayMode(), &groups);
  // Appended, so groups already in layeredGroups_ stay ahead of these.
  layeredGroups_.insert(layeredGroups_.end(), groups.begin(), groups.end());

  if (featureData_.buildings && !featureData_.buildings->empty()) {
    // Outdoor and indoor buildings each get their own group, added after every layered group and
    // only when their list is present and non-empty; the fifth constructor argument is the only
    // one that differs between the two.
    layeredGroups_.push_back(MakeReffed<krvcore::vector::GLBuildingGroup>(
        *coords_, *featureData_.buildings, *styleTable_, tileResources, false, true));
  }
  if (featureData_.indoor_buildings && !featureData_.indoor_buildings->empty()) {
    layeredGroups_.push_back(MakeReffed<krvcore::vector::GLBuildingGroup>(
        *coords_, *featureData_.indoor_buildings, *styleTable_, tileResources, true, true));
  }
}

void KRVGLUWFVectorTile::buildIndoorLevelOutlinesForPass(
    krvcore::renderer::PassID pass, const std::shared_ptr<KRVGLTileResources>& tileResources) {
  const auto& shared = tileResources ? tileResources->sharedResources() : nullptr;
  // Without shared resources or an outline style table nothing is built and indoorLevelOutlines_
  // stays empty, which later makes updateRenderer skip the focus check.
  if (!shared || !shared->indoorOutlineStyleTable()) return;
  KRVPolylineList outlines;
  // Every level background contributes its edge polylines, and all of them merge into a single
  // line feature drawn with the shared outline style.
  for (const auto& area : featureData_.indoor_level_backgrounds) {
    auto polylines = krvcore::model::IndexedTriangleList2DToPolylines(area->indexedTriangleList(),
                                                                      area->edgesIndices());
    outlines.insert(outlines.end(), polylines.begin(), polylines.end());
  }
  auto line = std::make_shared<const KRVLine>(KRVRenderOpInfo(0, nullptr, 0, 0),
                                              std::move(outlines),
                                              shared->indoorOutlineStylingID(), 0, 0.0f, 0);
  // The outline groups are kept in indoorLevelOutlines_ for visibility and fading, and are also
  // appended to layeredGroups_ so that adding, transforming and stencilling reach them; they end
  // up last in that list.
  indoorLevelOutlines_ = krvcore::vector::GLLineGroup::CreateLineGroups(
      *coords_, {line}, *shared->indoorOutlineStyleTable(), tileResources, pass, uiScale_);
  layeredGroups_.insert(layeredGroups_.end(), indoorLevelOutlines_.begin(),
                        indoorLevelOutlines_.end());
}

KRVGLUWFVectorTile::GroupRef KRVGLUWFVectorTile::buildIndoorLevelAreaForPass(
    krvcore::renderer::PassID pass, const std::shared_ptr<KRVGLTileResources>& tileResources,
    bool needStencil) {
  const auto& shared = tileResources ? tileResources->sharedResources() : nullptr;
  // The area goes just below the lowest of the level's areas.
  int32_t plane = std::numeric_limits<int32_t>::max();
  int32_t grade = std::numeric_limits<int32_t>::max();
  // The caller builds this area only when there are level backgrounds, so at least one iteration
  // replaces the int32 maximum starting values.
  const int32_t zoom = coords_->zoom();
  // An area whose style is missing at this zoom counts as plane 0.
  auto planeOf = [&](const KRVArea& area) {
    auto style = styleTable_->styleForStylingID(area.stylingID(), zoom);
    return style ? style->zPlane() : 0;
  };
  for (const auto& area : featureData_.indoor_level_backgrounds) {
    const int32_t areaPlane = planeOf(*area);
    // A lower plane resets the grade to that area's grade. Example from the tests: plane 2 with
    // grades 5 and 3 and plane 3 with grade 1 give plane 2 and grade 3, because grade 1 is on a
    // higher plane.
    if (areaPlane < plane) {
      plane = areaPlane;
      grade = area->renderOpInfo().zGrade();
    } else if (areaPlane == plane) {
      grade = std::min(grade, area->renderOpInfo().zGrade());
    }
  }
  // Continuing the example, the ordering gets plane 2 and grade 3 - 1 = 2, one grade under the
  // lowest area on the lowest plane.
  const krvcore::vector::ZOrdering ordering{zoom, plane, grade - 1,
                                            std::numeric_limits<uint32_t>::max(), 0};
  std::shared_ptr<KRVModelStyle> style;
  // With no shared resources the style stays empty.
  if (shared) style = needStencil ? shared->indoorStencilStyle() : shared->indoorShadowStyle();
  auto group = MakeReffed<krvcore::vector::GLAreaGroup>(
      *coords_, featureData_.indoor_level_backgrounds, ordering, nullptr, tileResources, pass,
      std::move(style));
  // Only a footprint flag makes the area test the tile stencil; the underground case later gets
  // the indoor write state from updateIndoorStencil instead.
  if (needTileStencilOnIndoorFootprint_ && shared) {
    group->SetEntityState(shared->checkTileStencilForTileCoords(*coords_));
  }
  return group;
}

reffed_ptr<KRVVectorMapEntity> KRVGLUWFVectorTile::tileStencilEntityWithTileResources(
    const std::shared_ptr<KRVGLTileResources>& tileResources) {
  // The smallest int32 plane gives the mask the lowest plane value at this zoom; it has a vertex
  // buffer and state only in the tile-stencil pass.
  auto entity = MakeReffed<KRVVectorMapEntity>(krvcore::vector::ZOrdering{
      coords_->zoom(), std::numeric_limits<int32_t>::min(), 0, 0, 0});
  const auto& resources = tileResources ? tileResources->resources() : nullptr;
  const auto& shared = tileResources ? tileResources->sharedResources() : nullptr;
  if (resources) {
    // A full quad with the 3D shader, stencil writing for these coordinates and colour writes off,
    // so by default the mask changes only the stencil buffer.
    entity->SetVertexData(resources->quadVertexData(), passes::kPassIDTileStencil);
    entity->SetState(resources->basic3DShader(), passes::kPassIDTileStencil);
  }
  if (shared) {
    entity->SetState(shared->writeTileStencilForTileCoords(*coords_), passes::kPassIDTileStencil);
    entity->SetState(shared->colorMaskOffState(), passes::kPassIDTileStencil);
  }
  // An indoor tile writes its stencil only while its level fades.
  if (needTileStencilOnIndoorAnimations_) {
    entity->SetVisibility(passes::kPassIDTileStencil, false);
  }
  return entity;
}

// A raster feature, an indoor stencil group, outlines, a suppressed (lifted) state or an
// indoor-animation stencil each mean something may be drawn outside the mask, and each of them
// rules out folding the background into it.
bool KRVGLUWFVectorTile::drawsOnlyInsideItsMask() const {
  return tileMaskEntity_ && needTileStencil_ && !tileStencilStateSuppressed_ &&
         !needTileStencilOnIndoorAnimations_ && !stencilGroup_ && indoorLevelOutlines_.empty() &&
         featureData_.layered_features.RangeForType(KRVFeatureTypeRaster).first ==
             featureData_.layered_features.RangeForType(KRVFeatureTypeRaster).second;
}

void KRVGLUWFVectorTile::setMayFoldBackgroundIntoMask(bool allowed) {
  backgroundFoldAllowed_ = allowed;
  // The fold is recomputed at once, so the permission takes effect without waiting for an update.
  updateBackgroundFold();
}

void KRVGLUWFVectorTile::updateBackgroundFold() {
  // A fading fill blends with what lies below it, which the mask's colour would change.
  const bool fold = backgroundFill_ && backgroundFoldAllowed_ && fadeState_ == 0 &&
                    drawsOnlyInsideItsMask() && tileMaskEntity_->IsVisible(passes::kPassIDTileStencil);
  // No change means no work, so this is cheap to call on every update and fade change.
  if (fold == backgroundFolded_) return;
  const auto& resources = tileResources_ ? tileResources_->resources() : nullptr;
  const auto& shared = tileResources_ ? tileResources_->sharedResources() : nullptr;
  // The return comes before backgroundFolded_ is recorded, so without resources a later call tries
  // again.
  if (!resources || !shared) return;
  backgroundFolded_ = fold;
  const auto pass = passes::kPassIDTileStencil;
  if (fold) {
    // The fill's own buffer and shader: the same corners as the quad, so the same pixels.
    tileMaskEntity_->SetVertexData(backgroundFill_->GetVertexData(passes::kPassIDLow), pass);
    tileMaskEntity_->SetState(resources->basicShader(), pass);
    // With the colour mask cleared, the mask paints the fill's colour while it writes the stencil.
    tileMaskEntity_->ClearState(krvcore::renderer::kEntityStateColorMask, pass);
  } else {
    // Unfolding puts back exactly the state that tileStencilEntityWithTileResources set: quad, 3D
    // shader and colour writes off.
    tileMaskEntity_->SetVertexData(resources->quadVertexData(), pass);
    tileMaskEntity_->SetState(resources->basic3DShader(), pass);
    tileMaskEntity_->SetState(shared->colorMaskOffState(), pass);
  }
  // A folded fill is hidden in the low pass so its pixels are not drawn a second time; unfolding
  // shows it again.
  backgroundFill_->SetVisibility(passes::kPassIDLow, !fold);
}

void KRVGLUWFVectorTile::addToRenderer(krvcore::renderer::EntityRenderer* renderer,
                                       krvcore::renderer::Behavior* behavior, bool animate) {
  // The stencil group, the layered groups (outlines included) and then the mask are added; the
  // mask is added even while it is hidden.
  if (stencilGroup_) stencilGroup_->AddEntitiesToRenderer(renderer, behavior, animate);
  for (auto& group : layeredGroups_) group->AddEntitiesToRenderer(renderer, behavior, animate);
  if (tileMaskEntity_) renderer->BehaviorAddEntity(behavior, tileMaskEntity_);
  setHasBeenDisplayed(true);
}

void KRVGLUWFVectorTile::removeFromRenderer(krvcore::renderer::EntityRenderer* renderer,
                                            krvcore::renderer::Behavior* behavior,
                                            bool /*animate*/) {
  if (stencilGroup_) stencilGroup_->RemoveEntitiesFromRenderer(renderer, behavior);
  for (auto& group : layeredGroups_) group->RemoveEntitiesFromRenderer(renderer, behavior);
  if (tileMaskEntity_) renderer->BehaviorRemoveEntity(behavior, tileMaskEntity_);
  // A tile added again starts unfaded and flat.
  setFadeState(0);
  lastFadeState_ = 0;
  verticalOffset_ = 0;
}

void KRVGLUWFVectorTile::applyTransform(
    const krvcore::math::Matrix4f& transform,
    const reffed_ptr<krvcore::vector::Camera>& camera) {
  // The indoor stencil group is never lifted; only the layered groups and the mask get the offset.
  if (stencilGroup_) stencilGroup_->SetTransform(transform, camera);
  krvcore::math::Matrix4f lifted = transform;
  if (totalZOffset_ != 0 && camera) {
    // The model space of the camera measures in eye heights.
    krvcore::math::Matrix4f translation = krvcore::math::Matrix4f::Identity();
    translation.at(2, 3) = totalZOffset_ / camera->eye_height();
    // The lift multiplies from the left, so it is added after the tile's own transform. Example:
    // an offset of 2 with an eye height of 4 puts 0.5 in row 2, column 3, and the other entries of
    // the transform stay as they were.
    lifted = translation * transform;
  }
  for (auto& group : layeredGroups_) group->SetTransform(lifted, camera);
  if (tileMaskEntity_) tileMaskEntity_->SetTransform(lifted);
}

void KRVGLUWFVectorTile::setFadeState(int32_t fadeState) {
  // Setting the same value again does nothing, not even a fold recompute.
  if (fadeState == fadeState_) return;
  fadeState_ = fadeState;
  // The integer goes to the groups cast straight to the group fade enum.
  const auto state = static_cast<GLFeatureGroup::FadeState>(fadeState);
  for (auto& group : layeredGroups_) group->SetFadeState(state);
  for (auto& group : indoorLevelOutlines_) group->SetFadeState(state);
  if (stencilGroup_) stencilGroup_->SetFadeState(state);
  // Any non-zero fade prevents folding, so the fold follows every fade change.
  updateBackgroundFold();
}

void KRVGLUWFVectorTile::updateRenderer(krvcore::renderer::EntityRenderer* /*renderer*/,
                                        krvcore::renderer::Behavior* /*behavior*/,
                                        const std::shared_ptr<KRVGLTileResources>& /*tileResources*/,
                                        float /*cameraZoom*/, uint32_t /*performanceMode*/,
                                        const krvcore::model::IndoorID* focusedIndoorLevelID,
                                        bool /*navigating*/) {
  // Pending diff tiles are applied before the stencil logic runs.
  applyPendingDiffTilesIfAny();
  // A null focus becomes a default IndoorID, which matches no level of this tile in the tests, so
  // it hides the outlines.
  const krvcore::model::IndoorID focused =
      focusedIndoorLevelID ? *focusedIndoorLevelID : krvcore::model::IndoorID();
  // Focus is compared by fingerprint only, and nothing happens when there are no outlines or the
  // focus is unchanged.
  if (!indoorLevelOutlines_.empty() &&
      focused.fingerprint() != lastActiveIndoorLevelID_.fingerprint()) {
    lastActiveIndoorLevelID_ = focused;
    // Only the focused level shows its outlines.
    const bool visible = focused.fingerprint() == indoorID_.fingerprint();
    for (auto& group : indoorLevelOutlines_) group->SetVisibility(visible);
  }

  bool tileStencilUpdated = false;
  // NaN never equals itself, so a NaN offset counts as a change.
  if (!(verticalOffset_ == lastVerticalOffset_)) {
    const float oldOffset = lastVerticalOffset_;
    lastVerticalOffset_ = verticalOffset_;
    totalZOffset_ = verticalOffset_ + staticZOffset_;
    // The indoor stencil switches only when the total offset changes sign.
    if ((totalZOffset_ < 0) != (lastTotalZOffset_ < 0) && needsIndoorStencil()) {
      updateIndoorStencil();
    }
    lastTotalZOffset_ = totalZOffset_;
    // The tile stencil switches only when the offset moves between zero and non-zero. Example: 0
    // to 2.5 suppresses, 2.5 to 4 does nothing, 4 to 0 restores.
    if ((oldOffset == 0) != (verticalOffset_ == 0) && needTileStencil_) {
      updateTileStencil();
      tileStencilUpdated = true;
    }
  }
  // A fade change drives the indoor-animation stencil, but updateTileStencil runs at most once per
  // call.
  if (!tileStencilUpdated && needTileStencilOnIndoorAnimations_ && fadeState_ != lastFadeState_) {
    updateTileStencil();
  }
  lastFadeState_ = fadeState_;
  // The fold is rechecked on every update because the offset may have changed
  // drawsOnlyInsideItsMask().
  updateBackgroundFold();
}

void KRVGLUWFVectorTile::forEachStencilledGroup(
    const std::function<void(GLFeatureGroup&)>& fn) {
  // Outline groups also sit in layeredGroups_, so they are visited twice; the indoor stencil group
  // is not visited at all.
  for (auto& group : indoorLevelOutlines_) fn(*group);
  for (auto& group : layeredGroups_) fn(*group);
}

void KRVGLUWFVectorTile::setGroupsStencilState(const EntityStateRef& state) {
  // A null state leaves the groups' current states alone.
  if (!state) return;
  forEachStencilledGroup([&](GLFeatureGroup& group) { group.SetEntityState(state); });
}

void KRVGLUWFVectorTile::clearGroupsStencilState() {
  forEachStencilledGroup(
      [](GLFeatureGroup& group) { group.ClearEntityState(krvcore::renderer::kEntityStateStencil); });
}

void KRVGLUWFVectorTile::updateIndoorStencil() {
  const auto& shared = tileResources_ ? tileResources_->sharedResources() : nullptr;
  // undergroundStencilStateSetup_ makes each direction happen once: a total offset of zero or more
  // clears the indoor test, and a negative one sets it.
  if (undergroundStencilStateSetup_ && totalZOffset_ >= 0) {
    clearGroupsStencilState();
    undergroundStencilStateSetup_ = false;
  } else if (!undergroundStencilStateSetup_ && totalZOffset_ < 0) {
    if (shared) {
      // The other groups test the indoor bit, which the stencil area below the level writes.
      setGroupsStencilState(shared->checkIndoorStencilState());
      if (stencilGroup_) stencilGroup_->SetEntityState(shared->writeIndoorStencilState());
    }
    // The flag is set even without shared resources, so no state is applied later for this
    // crossing.
    undergroundStencilStateSetup_ = true;
  }
}

void KRVGLUWFVectorTile::showMask(const EntityStateRef& writeState) {
  if (!tileMaskEntity_) return;
  // A null write state keeps the mask's current stencil state and only shows it.
  if (writeState) tileMaskEntity_->SetState(writeState, passes::kPassIDTileStencil);
  tileMaskEntity_->SetVisibility(passes::kPassIDTileStencil, true);
}

void KRVGLUWFVectorTile::hideMask() {
  if (tileMaskEntity_) tileMaskEntity_->SetVisibility(passes::kPassIDTileStencil, false);
}

// The four steps run in this order: end the indoor-animation stencil when the fade is over,
// suppress the tile stencil while lifted, start the indoor-animation stencil while fading, and
// restore the tile stencil at offset 0. The teardown comes before the suppress step, so a fade
// that ends while lifted clears and then suppresses in a single call.
void KRVGLUWFVectorTile::updateTileStencil() {
  const auto& shared = tileResources_ ? tileResources_->sharedResources() : nullptr;
  if (needTileStencilOnIndoorAnimations_ && fadeState_ == 0 && indoorAnimStencilStateSetup_) {
    clearGroupsStencilState();
    hideMask();
    indoorAnimStencilStateSetup_ = false;
  }
  // While the indoor-animation stencil is set up, a lifted tile is not suppressed.
  if (needTileStencil_ && verticalOffset_ != 0 && !tileStencilStateSuppressed_ &&
      !indoorAnimStencilStateSetup_) {
    clearGroupsStencilState();
    hideMask();
    tileStencilStateSuppressed_ = true;
  }
  if (needTileStencilOnIndoorAnimations_ && fadeState_ != 0 && !indoorAnimStencilStateSetup_) {
    if (shared) {
      setGroupsStencilState(shared->checkIndoorAnimStencilForTileCoords(*coords_));
      showMask(shared->writeIndoorAnimStencilForTileCoords(*coords_));
    }
    // Set even when shared resources are missing; step one resets it once the fade returns to 0.
    indoorAnimStencilStateSetup_ = true;
  }
  // Both the groups' test and the mask's write go back to the tile stencil of these coordinates,
  // matching what the build set.
  if (needTileStencil_ && verticalOffset_ == 0 && tileStencilStateSuppressed_) {
    if (shared) {
      setGroupsStencilState(shared->checkTileStencilForTileCoords(*coords_));
      showMask(shared->writeTileStencilForTileCoords(*coords_));
    }
    tileStencilStateSuppressed_ = false;
  }
}
