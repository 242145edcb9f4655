/*
 * Builds a reverse-geocode protobuf request from a coordinate, sends it over the BRAID connection,
 * and turns the server's status into either addresses or a class error for the caller's handler.
 * An invalid coordinate never reaches the connection; its error is posted to the main queue
 * instead. A valid one goes out with the main queue named as the queue for the reply. geocoder()
 * shares one instance among the callers that still hold it, and create() ties each new one to the
 * service graph through owner_.
 */
#include "services/geocoder.h"

#include <cmath>

#include "base/platform_utils.h"
#include "platform/foundation/dispatch_queue.h"
#include "proto/messages/geometry.pb.h"
#include "proto/messages/reversegeocode.pb.h"
#include "proto/pb_mutable_array.h"
#include "services/braid_connection.h"
#include "services/braid_connection_protocol.h"
#include "services/braid_protobuffer_request.h"
#include "services/braid_request_ids.h"
#include "services/services.h"

namespace {

constexpr char kClassName[] = "KRVGeocoder";

}  // namespace

std::shared_ptr<KRVGeocoder> KRVGeocoder::create() {
  std::shared_ptr<KRVServices> services = KRVServices::sharedServicesSync();
  return std::make_shared<KRVGeocoder>(services->connection(), services);
}

std::shared_ptr<KRVGeocoder> KRVGeocoder::geocoder() {
  // Weak, so the shared geocoder, and the graph it holds, are freed once the last caller drops it;
  // a later call then builds a new one.
  static std::weak_ptr<KRVGeocoder> live;
  if (auto existing = live.lock()) return existing;
  auto made = create();
  live = made;
  return made;
}

KRVGeocoder::KRVGeocoder(std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                         std::shared_ptr<void> owner)
    : owner_(std::move(owner)), connection_(std::move(connection)) {}

int32_t KRVGeocoder::DegreesToE6(double degrees) {
  // Scales, then rounds half away from zero: 12.3456789 becomes 12345678.9, then 12345679.
  return static_cast<int32_t>(std::lround(degrees * 1e6));
}

void KRVGeocoder::reverseGeocodeCoordinate(platform::LocationCoordinate2D coordinate,
                                           CompletionHandler completionHandler,
                                           int32_t maxResults) {
  if (!platform::LocationCoordinate2DIsValid(coordinate)) {
    // Posted rather than called directly, so the error arrives asynchronously, like a server
    // reply.
    platform::DispatchQueue::main()->async([handler = std::move(completionHandler)] {
      if (handler) handler(nullptr, KRVMakeClassError(kClassName, kInvalidCoordinateError));
    });
    return;
  }
  auto point = KRVx_PXHEfficientMapPointProto::message();
  point->setLatitude(DegreesToE6(coordinate.latitude));
  point->setLongitude(DegreesToE6(coordinate.longitude));
  auto geometry = KRVx_PXHGeometryProto::message();
  geometry->setType(KRVx_PXHGeometryProto_GeometryType_GeometryType5);
  geometry->setEfficientMapPoint(point);
  auto message = KRVx_PXHReverseGeocodeRequestProto::message();
  message->setPoint(geometry);
  message->setMaxNumResults(maxResults);

  auto request = KRVBRAIDProtobufferRequest::requestWithID(
      kKRVBRAIDRequestIDReverseGeocode, message, KRVx_PXHReverseGeocodeResponseProto::descriptor(),
      platform::DispatchQueue::main(),
      [coordinate, handler = std::move(completionHandler)](KRVx_PBMessagePtr response,
                                                           std::optional<platform::Error> error) {
        // An empty handler still sends the request; its reply is simply dropped.
        if (!handler) return;
        if (error || !response) {
          handler(nullptr, error);
          return;
        }
        const auto& answer = static_cast<const KRVx_PXHReverseGeocodeResponseProto&>(*response);
        switch (static_cast<int32_t>(answer.status())) {
          case 0: {
            std::vector<std::shared_ptr<const KRVAddress>> addresses;
            // An absent result array still yields a success, with no addresses.
            if (auto results = answer.reverseGeocodeResultArray()) {
              for (const auto& object : results->objects()) {
                // Each address is given the query's coordinate, not one from the server.
                addresses.push_back(std::make_shared<KRVAddress>(
                    static_cast<const KRVx_PXHReverseGeocodeResultProto&>(*object), coordinate));
              }
            }
            handler(std::make_shared<KRVReverseGeocodeResponse>(std::move(addresses)),
                    std::nullopt);
            return;
          }
          // Statuses 1 and 3 both map to kServerError.
          case 1:
          case 3:
            handler(nullptr, KRVMakeClassError(kClassName, kServerError));
            return;
          default:
            // Answering with nothing at all would leave the caller unable to tell what happened.
            handler(nullptr, KRVMakeClassError(kClassName, kUnknownStatusError));
            return;
        }
      });
  connection_->sendRequest(request);
}
