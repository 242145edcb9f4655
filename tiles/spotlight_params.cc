/*
 * Reads three spotlight-label switches from the client parameters, each requiring the one before
 * it, so a disabled styler turns off the other two. With null parameters all three keep their
 * default of true.
 */
#include "tiles/spotlight_params.h"

#include "proto/messages/client_parameters.pb.h"

namespace krvcore::vector {

SpotlightParams::SpotlightParams(const KRVx_PXHVectorMapsParametersProto* params) {
  if (params == nullptr) return;
  spotlight_styler_enabled = !params->disableSpotlightRumbowStyler();
  // Only the visibility value 0 counts as visible.
  spotlight_labels_visible =
      spotlight_styler_enabled && static_cast<int>(params->spotlightLabelVisibility()) == 0;
  secondary_labels_clickable =
      spotlight_labels_visible && !params->disableSecondaryLabelClickability();
}

}  // namespace krvcore::vector
