/*
 * Builds the three timers from fixed counter numbers, so their names come from the counter table,
 * and all three share one weakly held logger.
 */
#include "services/analytics.h"

#include "services/skylog_counter_name.h"

KRVAnalytics::KRVAnalytics(const std::shared_ptr<KRVAnalyticsLogger>& analyticsLogger)
    : frameTimer_(kKRVSkylogCounterFrameTime, analyticsLogger),
      tilePrepTimer_(kKRVSkylogCounterTilePrepTime, analyticsLogger),
      tileUnpackTimer_(kKRVSkylogCounterTileUnpackTime, analyticsLogger) {}
