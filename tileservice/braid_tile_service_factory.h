#pragma once

#include <memory>

#include "tileservice/vector_tile_services.h"

class KRVBRAIDConnection;
class KRVCoreClientParameters;
class KRVTimingClock;

// The registry's factory over the map tile services of one connection: a styled vector service
// for the styled settings, else by data type a vector service (3), a spotlight service (7) or an
// image service (0); no service for other data types. Every service it makes is a BRAID tile
// service, which its cellular switch and cache deletion rely on.
KRVTileServiceFactory KRVBRAIDTileServiceFactory(
    std::shared_ptr<KRVBRAIDConnection> connection, std::shared_ptr<KRVTimingClock> timingClock,
    std::shared_ptr<KRVCoreClientParameters> clientParameters);
