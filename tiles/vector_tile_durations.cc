/*
 * Converts the vector-maps duration in minutes to milliseconds and hours, with -1 when the group
 * is absent.
 */
#include "proto/messages/client_parameters.pb.h"
#include "tiles/vector_tile.h"

int64_t KRVVectorTile::perTileDurationMS(
    const KRVx_PXHVectorMapsParametersProto* vectorMapsParams) {
  if (vectorMapsParams == nullptr) return -1;
  // Widening first keeps INT32_MAX minutes exact.
  return int64_t{vectorMapsParams->pertileDurationInMinutes()} * 60000;
}

int32_t KRVVectorTile::perTileDurationHours(
    const KRVx_PXHVectorMapsParametersProto* vectorMapsParams) {
  const int64_t ms = perTileDurationMS(vectorMapsParams);
  if (ms == -1) return -1;
  // Division truncates toward zero: -90 minutes gives -1 hour.
  return static_cast<int32_t>(ms / 3600000);
}
