/*
 * Deduplicates point-of-interest labels that share a server ID: Dedup splits the group into
 * location clusters and keeps, per cluster, every callout plus the one other member with the
 * highest zoom, then the highest rank.
 */
#include "labels/label_deduping_rule.h"

#include "model/coordinate_functions.h"
#include "tiles/point_of_interest.h"

namespace krvcore {
namespace vector {
namespace {

// Squared metres: within 100 m of a cluster's first member.
constexpr double kClusterDistanceSquared = 10000.0;

}  // namespace

// Each feature is compared only with each cluster's first member, in set (pointer) order. Features
// at 0, 80 and 160 m north give {0, 80} and {160}, because 160 m from the first member is beyond
// 100 m.
std::vector<LabelableFeatureSet> LabelDedupingRule::GroupPOILabelsByLocation(
    const LabelableFeatureSet& features) {
  std::vector<LabelableFeatureSet> clusters;
  std::vector<KRVCoordinate> firsts;
  for (const auto& feature : features) {
    const KRVCoordinate here = feature->ModelLocation().coordinate();
    bool joined = false;
    for (size_t i = 0; i < clusters.size(); ++i) {
      // NaN from an invalid coordinate is below nothing.
      if (KRVCoordinatesFastDistanceSquared(firsts[i], here) < kClusterDistanceSquared) {
        clusters[i].insert(feature);
        joined = true;
        break;
      }
    }
    if (!joined) {
      clusters.push_back({feature});
      firsts.push_back(here);
    }
  }
  return clusters;
}

DefaultPlaceLabelDedupingRule::DefaultPlaceLabelDedupingRule()
    : LabelDedupingRule("DefaultPlaceLabelDedupingRule") {}

std::string DefaultPlaceLabelDedupingRule::DedupingKeyForFeature(
    const std::shared_ptr<LabelableFeature>& feature) const {
  // Null features, features without a model object, features that are not points of interest, and
  // invalid server IDs all get the empty key, which keeps them out of deduping.
  if (!feature || !feature->feature() ||
      feature->feature()->type() != KRVFeatureTypePointOfInterest) {
    return std::string();
  }
  const model::FeatureID id =
      static_cast<const KRVPointOfInterest&>(*feature->feature()).serverID();
  return id.valid() ? id.StringValue() : std::string();
}

void DefaultPlaceLabelDedupingRule::Dedup(const LabelableFeatureSet& group,
                                          LabelableFeatureSet* kept) {
  for (const auto& cluster : GroupPOILabelsByLocation(group)) DedupInternal(cluster, kept);
}

void DefaultPlaceLabelDedupingRule::DedupInternal(const LabelableFeatureSet& cluster,
                                                  LabelableFeatureSet* kept) {
  std::shared_ptr<LabelableFeature> choice;
  for (const auto& feature : cluster) {
    // Callouts are kept outright and never compete for the choice.
    if (feature->zoom() == -1) {
      kept->insert(feature);
      continue;
    }
    // The comparisons are strict, so on equal zoom and rank the earlier member in set order stays.
    if (!choice || feature->zoom() > choice->zoom() ||
        (feature->zoom() == choice->zoom() && feature->rank() > choice->rank())) {
      choice = feature;
    }
  }
  if (choice) kept->insert(choice);
}

}  // namespace vector
}  // namespace krvcore
