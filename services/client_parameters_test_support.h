#pragma once

// Test support (header only): client-parameter replies as the server sends them.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/paint_parameters.pb.h"
#include "proto/pb_mutable_array.h"

namespace services_test {

// A reply with one group per type; with hashes, each group carries content the client accepts
// (paint parameters with epoch resources, a vector-maps group with an icon base URL).
inline std::shared_ptr<KRVx_PXHClientParametersResponseProto> ClientParametersReply(
    const std::set<int32_t>& types, bool withHashes, int32_t paintEpoch = 3) {
  auto reply = KRVx_PXHClientParametersResponseProto::message();
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  for (int32_t type : types) {
    auto group = KRVx_PXHParameterGroupProto::message();
    group->setType(static_cast<KRVx_PXHParameterGroupProto_Type>(type));
    if (withHashes) group->setHash_p(static_cast<uint64_t>(type) * 1000 + 7);
    if (type == 37) {
      auto paint = KRVx_TVBPaintParameterResponse::message();
      auto epochs = KRVx_TVBEpochResources::message();
      epochs->setCurrentPaintEpoch(paintEpoch);
      paint->setEpochResources(epochs);
      group->setPaintParameters(paint);
    }
    if (type == 8) {
      auto vector = KRVx_PXHVectorMapsParametersProto::message();
      vector->setIconBaseUrl("https://icons.example.test/");
      group->setVectorMaps(vector);
    }
    array->addObject(group);
  }
  reply->setParameterGroupArray(array);
  return reply;
}

// The types a request 75 asks for.
inline std::set<int32_t> AskedTypes(const KRVx_PXHClientParametersRequestProto& request) {
  std::set<int32_t> types;
  if (auto array = request.parameterGroupArray()) {
    for (const auto& object : array->objects())
      types.insert(static_cast<const KRVx_PXHParameterGroupProto&>(*object).type());
  }
  return types;
}

}  // namespace services_test
