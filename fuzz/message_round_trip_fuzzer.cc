// Message parsing with every extension the catalogue declares: the first byte picks one of the
// messages the SDK reads from outside (tiles, styles, tile info, client parameters, descriptors,
// style mappings, per-tile epochs), the rest is parsed as it. Whatever parses is written, parsed
// again and written again: the two writes must be equal.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "fuzz/fuzz_check.h"
#include "proto/messages/client_parameters.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/descriptor.pb.h"
#include "proto/messages/objectivec_descriptor.pb.h"
#include "proto/messages/pertile.pb.h"
#include "proto/messages/style_table_mapping.pb.h"
#include "proto/messages/tile.pb.h"
#include "proto/pb_extension_registry.h"
#include "proto/pb_generated_message.h"

namespace {

const KRVx_PBExtensionRegistry* FullRegistry() {
  static const KRVx_PBExtensionRegistry* registry = [] {
    auto* all = new KRVx_PBExtensionRegistry();
    all->addExtensions(KRVx_TVBCClientVectorTileExtensionsRoot::extensionRegistry());
    all->addExtensions(KRVx_PBObjectivecDescriptorRoot::extensionRegistry());
    return all;
  }();
  return registry;
}

const KRVx_PBDescriptor* MessageClass(uint8_t selector) {
  static const KRVx_PBDescriptor* const kClasses[] = {
      KRVx_TVBCClientVectorTile::descriptor(), KRVx_TVBCMultiZoomStyle::descriptor(),
      KRVx_PXHMapTileInfoProto::descriptor(),  KRVx_PXHClientParametersResponseProto::descriptor(),
      KRVx_PBFileDescriptorSet::descriptor(),  KRVx_TVBStyleTableMapping::descriptor(),
      KRVx_TVBPerTileEpochList::descriptor(),
  };
  return kClasses[selector % std::size(kClasses)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const KRVx_PBDescriptor* messageClass = MessageClass(data[0]);
  const platform::Data input(data + 1, size - 1);

  std::optional<platform::Error> error;
  auto message =
      KRVx_PBGeneratedMessage::parseFromData(messageClass, input, FullRegistry(), &error);
  if (!message) {
    KRV_FUZZ_CHECK(error.has_value());
    return 0;
  }
  const platform::Data first = message->data();
  KRV_FUZZ_CHECK(first.size() == message->serializedSize());
  std::optional<platform::Error> againError;
  auto again =
      KRVx_PBGeneratedMessage::parseFromData(messageClass, first, FullRegistry(), &againError);
  KRV_FUZZ_CHECK(again != nullptr);
  const platform::Data second = again->data();
  KRV_FUZZ_CHECK(second == first);
  return 0;
}
