#pragma once

#include <cstdint>

class KRVx_PBCodedInputStream;
class KRVx_PBCodedOutputStream;
class KRVx_PBExtensionRegistry;

// What the coded streams ask of a message they read into or write: the message base implements
// it, so the streams need nothing else of the message runtime.
class PBMessageCoding {
 public:
  virtual ~PBMessageCoding() = default;

  // Reads fields until the end of the input, the stream's current limit or an end-group tag, and
  // leaves that tag as the stream's last tag.
  virtual void mergeFromCodedInputStream(KRVx_PBCodedInputStream& input,
                                         const KRVx_PBExtensionRegistry* extensionRegistry) = 0;
  virtual uint64_t serializedSize() const = 0;
  virtual void writeToCodedOutputStream(KRVx_PBCodedOutputStream& output) const = 0;
};
