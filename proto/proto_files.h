#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/date.h"
#include "platform/foundation/error.h"
#include "proto/pb_generated_message.h"

// Messages in files, merging with overwrite, and messages carried as web-safe text.

// A message of the class read from the file, or none: for no path, nothing (or a directory, or
// anything but a regular file) at the path, a file that cannot be read, and bytes that do not
// parse. An empty file loads as an empty message. When modTime is given and the file's status
// can be read, it receives the file's modification date.
KRVx_PBMessagePtr KRVLoadProtoModTime(const KRVx_PBDescriptor* messageClass,
                                      const std::string& path, platform::Date* modTime);
KRVx_PBMessagePtr KRVLoadProto(const KRVx_PBDescriptor* messageClass, const std::string& path);
// Replaces the file atomically (a temporary file in the same directory, synced, then renamed
// over the target, created 0600): a failure at any step leaves the old file whole and answers
// false.
bool KRVSaveProto(const KRVx_PBGeneratedMessage& message, const std::string& path);
// The message when there is one; otherwise raises "NSInternalInconsistencyException" with the
// error's description when an error is given, else answers none.
KRVx_PBMessagePtr KRVRaiseExceptionOnParseError(KRVx_PBMessagePtr message,
                                                const std::optional<platform::Error>& error);
// Copies every field set in the source into the destination (same class only): scalars and
// strings overwrite, non-empty repeated fields replace, sub-messages merge by the same rules
// into copies. Extensions and unknown fields are not merged.
void KRVMergeProtoIntoProto(const KRVx_PBGeneratedMessage& source,
                            KRVx_PBGeneratedMessage& destination);
// Base64url of the serialized message without padding ("" for a message with no bytes).
std::optional<std::string> KRVWebsafeEncodeProto(const KRVx_PBGeneratedMessage* message);
// None with an error for text outside the base64url alphabet, text that does not decode, and
// bytes that do not parse.
KRVx_PBMessagePtr KRVWebsafeDecodeProto(const KRVx_PBDescriptor* messageClass,
                                        const std::string& text,
                                        std::optional<platform::Error>* error);
KRVx_PBMessagePtr KRVDeprecatedWebsafeDecodeProto(const KRVx_PBDescriptor* messageClass,
                                                  const std::string& text);
// "0" followed by the web-safe text.
std::string KRVWebsafeEncodeAndPrefixProto(const KRVx_PBGeneratedMessage& message);
