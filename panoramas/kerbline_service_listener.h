#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/error.h"

class KRVKerblinePanoramaData;
class KRVKerblinePanoramaRequest;
class KRVKerblineTileData;
class KRVKerblineTileRequest;

using KRVKerblinePanoramaRequestPtr = std::shared_ptr<const KRVKerblinePanoramaRequest>;
using KRVKerblineTileRequestPtr = std::shared_ptr<const KRVKerblineTileRequest>;

// Hears the one result of each request it was given with. Panorama results come on the main
// queue; tile results may come from several threads at once.
class KRVKerblineServiceListener {
 public:
  virtual ~KRVKerblineServiceListener() = default;
  virtual void panoramaRequestSucceeded(const KRVKerblinePanoramaRequestPtr& request,
                                        const std::shared_ptr<const KRVKerblinePanoramaData>& data) = 0;
  // A null error for an empty or throttled reply.
  virtual void panoramaRequestFailed(const KRVKerblinePanoramaRequestPtr& request,
                                     const std::optional<platform::Error>& error) = 0;
  virtual void tileRequestSucceeded(const KRVKerblineTileRequestPtr& request,
                                    const std::shared_ptr<const KRVKerblineTileData>& tile) = 0;
  virtual void tileRequestFailed(const KRVKerblineTileRequestPtr& request,
                                 const std::optional<platform::Error>& error) = 0;
};

// The instrumentation every listener runs first: a success stops the request's completion
// timer, a failure counts on its failure counter (either may be absent).
void KRVKerblineStopCompletionTimer(const KRVKerblinePanoramaRequestPtr& request);
void KRVKerblineStopCompletionTimer(const KRVKerblineTileRequestPtr& request);
void KRVKerblineCountFailure(const KRVKerblinePanoramaRequestPtr& request);
void KRVKerblineCountFailure(const KRVKerblineTileRequestPtr& request);

// A listener made of up to four blocks. Successes stop the request's completion timer and
// failures count on its failure counter before the block runs.
class KRVKerblineListenerCallbackAdapter : public KRVKerblineServiceListener {
 public:
  using PanoramaSucceeded = std::function<void(const KRVKerblinePanoramaRequestPtr&,
                                               const std::shared_ptr<const KRVKerblinePanoramaData>&)>;
  using PanoramaFailed =
      std::function<void(const KRVKerblinePanoramaRequestPtr&, const std::optional<platform::Error>&)>;
  using TileSucceeded = std::function<void(const KRVKerblineTileRequestPtr&,
                                           const std::shared_ptr<const KRVKerblineTileData>&)>;
  using TileFailed =
      std::function<void(const KRVKerblineTileRequestPtr&, const std::optional<platform::Error>&)>;

  KRVKerblineListenerCallbackAdapter(PanoramaSucceeded panoramaSucceeded,
                                     PanoramaFailed panoramaFailed, TileSucceeded tileSucceeded,
                                     TileFailed tileFailed)
      : panoramaSucceeded_(std::move(panoramaSucceeded)),
        panoramaFailed_(std::move(panoramaFailed)),
        tileSucceeded_(std::move(tileSucceeded)),
        tileFailed_(std::move(tileFailed)) {}

  void panoramaRequestSucceeded(const KRVKerblinePanoramaRequestPtr& request,
                                const std::shared_ptr<const KRVKerblinePanoramaData>& data) override;
  void panoramaRequestFailed(const KRVKerblinePanoramaRequestPtr& request,
                             const std::optional<platform::Error>& error) override;
  void tileRequestSucceeded(const KRVKerblineTileRequestPtr& request,
                            const std::shared_ptr<const KRVKerblineTileData>& tile) override;
  void tileRequestFailed(const KRVKerblineTileRequestPtr& request,
                         const std::optional<platform::Error>& error) override;

 private:
  PanoramaSucceeded panoramaSucceeded_;
  PanoramaFailed panoramaFailed_;
  TileSucceeded tileSucceeded_;
  TileFailed tileFailed_;
};
