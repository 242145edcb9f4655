/*
 * Loads and saves serialized messages in files, merges one message into another field by field,
 * and carries messages as unpadded base64url text. Loading checks the path with lstat, can report
 * the file's modification time, and parses the bytes without an extension registry. Saving
 * serializes first and then hands the bytes to an atomic write. The merge walks the destination's
 * field descriptors, reads and writes the raw field storage directly, and recurses into
 * sub-messages. The decoder undoes the encoder's character swaps and stripped padding before
 * standard base64 decoding, and the deprecated decoder turns a decode error into a raised
 * exception.
 */
#include "proto/proto_files.h"

#include <sys/stat.h>

#include <span>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/file_util.h"
#include "proto/pb_exceptions.h"
#include "proto/pb_message_ivars.h"

namespace {

// Both messages must share a descriptor, because fields are read from source through the
// destination's descriptors. Each branch writes into destination only what source supplies.
void MergeOverwriting(const KRVx_PBGeneratedMessage& source, KRVx_PBGeneratedMessage& destination) {
  for (const KRVx_PBFieldDescriptor* field : destination.descriptor()->fields()) {
    if (field->isRepeated()) {
      // A mutable copy is taken, so the destination never shares an array with the source; an
      // empty source list leaves the destination's list untouched.
      auto list = KRVx_PBGetArrayIvarWithField(&source, field)->mutableCopy();
      if (list->count() > 0) KRVx_PBSetRetainedObjectIvarWithField(&destination, field, list);
      continue;
    }
    if (!KRVx_PBGetHasIvar(&source, field->hasIndex())) continue;
    if (field->isMessage()) {
      KRVx_PBMessagePtr incoming = KRVx_PBGetMessageIvarWithField(&source, field);
      KRVx_PBMessagePtr value;
      // When both hold the sub-message, the destination's is copied and the merge goes into the
      // copy, so any other holder of the old object sees no change.
      if (KRVx_PBGetHasIvar(&destination, field->hasIndex())) {
        value = KRVx_PBGetMessageIvarWithField(&destination, field)->copy();
        MergeOverwriting(*incoming, *value);
      } else {
        value = incoming->copy();
      }
      KRVx_PBSetRetainedObjectIvarWithField(&destination, field, std::move(value));
    } else if (KRVx_PBTypeIsObject(field->type())) {
      KRVx_PBSetRetainedObjectIvarWithField(&destination, field,
                                            KRVx_PBGetObjectIvarWithField(&source, field));
    } else {
      switch (field->type()) {
        case KRVx_PBTypeBool:
          KRVx_PBSetBoolIvarWithField(&destination, field,
                                      KRVx_PBGetBoolIvarWithField(&source, field));
          break;
        case KRVx_PBTypeFloat:
          KRVx_PBSetFloatIvarWithField(&destination, field,
                                       KRVx_PBGetFloatIvarWithField(&source, field));
          break;
        case KRVx_PBTypeDouble:
          KRVx_PBSetDoubleIvarWithField(&destination, field,
                                        KRVx_PBGetDoubleIvarWithField(&source, field));
          break;
        // Every 64-bit integer type moves as raw 64 bits, whatever its signedness or encoding.
        case KRVx_PBTypeFixed64:
        case KRVx_PBTypeSFixed64:
        case KRVx_PBTypeInt64:
        case KRVx_PBTypeSInt64:
        case KRVx_PBTypeUInt64:
          KRVx_PBSetUInt64IvarWithField(&destination, field,
                                        KRVx_PBGetUInt64IvarWithField(&source, field));
          break;
        // The remaining scalars, the 32-bit integers and enums, move as raw 32 bits.
        default:
          KRVx_PBSetUInt32IvarWithField(&destination, field,
                                        KRVx_PBGetUInt32IvarWithField(&source, field));
          break;
      }
    }
  }
}

// True only for the base64url alphabet of ASCII letters, digits, '-' and '_'; '=' and the standard
// '+' and '/' are rejected.
bool IsWebsafeCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

KRVx_PBMessagePtr KRVLoadProtoModTime(const KRVx_PBDescriptor* messageClass,
                                      const std::string& path, platform::Date* modTime) {
  if (path.empty()) return nullptr;
  struct stat info {};
  // lstat does not follow links, so a symbolic link fails S_ISREG and loads nothing, just as a
  // directory does.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  // The date is filled in before the read, so it is set even when reading or parsing then fails;
  // for example, 100 s and 250000000 ns give 100.25.
  if (modTime != nullptr) {
    *modTime = platform::Date(static_cast<double>(info.st_mtim.tv_sec) +
                              static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
  }
  // A file that exists but cannot be read is a failure, not an empty message: loading it as one
  // would silently drop what the file holds.
  std::optional<platform::Data> bytes = platform::FileUtil::readRegularFile(path);
  if (!bytes) return nullptr;
  // There is no extension registry and no error out, so extensions in the file stay unknown
  // fields.
  return KRVx_PBGeneratedMessage::parseFromData(messageClass, *bytes, nullptr, nullptr);
}

KRVx_PBMessagePtr KRVLoadProto(const KRVx_PBDescriptor* messageClass, const std::string& path) {
  return KRVLoadProtoModTime(messageClass, path, nullptr);
}

bool KRVSaveProto(const KRVx_PBGeneratedMessage& message, const std::string& path) {
  platform::Data bytes;
  try {
    // Serializing can throw, and that is reported as a failed save before any file is touched.
    bytes = message.data();
  } catch (const platform::Exception&) {
    return false;
  }
  // AtomicFile::write answers an error only on failure, so an empty answer means the file was
  // saved.
  return !platform::AtomicFile::write(path, bytes, 0600).has_value();
}

KRVx_PBMessagePtr KRVRaiseExceptionOnParseError(KRVx_PBMessagePtr message,
                                                const std::optional<platform::Error>& error) {
  // A message wins even when an error is also given.
  if (message) return message;
  if (error) PBRaise(platform::kInternalInconsistencyException, error->description());
  return nullptr;
}

void KRVMergeProtoIntoProto(const KRVx_PBGeneratedMessage& source,
                            KRVx_PBGeneratedMessage& destination) {
  // Messages of different classes are left alone, with no signal to the caller.
  if (source.descriptor() != destination.descriptor()) return;
  MergeOverwriting(source, destination);
}

std::optional<std::string> KRVWebsafeEncodeProto(const KRVx_PBGeneratedMessage* message) {
  if (message == nullptr) return std::nullopt;
  // Standard base64 comes first and the URL-safe swaps follow; four bytes encode to eight
  // characters ending in ==, which the loop below strips to six.
  std::string text = message->data().base64String();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

KRVx_PBMessagePtr KRVWebsafeDecodeProto(const KRVx_PBDescriptor* messageClass,
                                        const std::string& text,
                                        std::optional<platform::Error>* error) {
  if (messageClass == nullptr) return nullptr;
  std::string standard = text;
  // Padded text (allowed by RFC 4648 section 5) carries its "=" only at the end of a whole
  // group of four; the standard decoder below checks that there are at most two.
  size_t body = standard.size();
  // Only a whole group of four may carry padding. For 'QI-_AQ==' the body shrinks to 6, while
  // 'QI-_AQ=' (length 7) keeps its '=' in the body and fails the alphabet check.
  if (body % 4 == 0) {
    while (body > 0 && standard[body - 1] == '=') --body;
  }
  // Only the body is checked and swapped, and trailing padding stays as given for the decoder.
  for (char& c : std::span(standard).first(body)) {
    // Text outside the alphabet is an error, not an empty message: the one caller of the
    // deprecated form expects it to fail.
    if (!IsWebsafeCharacter(c)) {
      if (error != nullptr) *error = KRVx_PBMakeParseError("Invalid web-safe base64 text");
      return nullptr;
    }
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  // Restores the padding the encoder stripped: 6 characters get two '=', and 'Q' becomes 'Q===',
  // which the decoder rejects.
  if (standard.size() % 4 != 0) standard.append(4 - standard.size() % 4, '=');
  // For '====' the body is empty, and all four '=' reach the decoder, more than it allows.
  std::optional<platform::Data> bytes = platform::Data::fromBase64(standard);
  if (!bytes) {
    if (error != nullptr) *error = KRVx_PBMakeParseError("Invalid web-safe base64 text");
    return nullptr;
  }
  // Parse failures are reported through the same error pointer.
  return KRVx_PBGeneratedMessage::parseFromData(messageClass, *bytes, nullptr, error);
}

KRVx_PBMessagePtr KRVDeprecatedWebsafeDecodeProto(const KRVx_PBDescriptor* messageClass,
                                                  const std::string& text) {
  std::optional<platform::Error> error;
  // A null messageClass yields none with no error, so in that case this answers none instead of
  // raising.
  KRVx_PBMessagePtr message = KRVWebsafeDecodeProto(messageClass, text, &error);
  return KRVRaiseExceptionOnParseError(std::move(message), error);
}

std::string KRVWebsafeEncodeAndPrefixProto(const KRVx_PBGeneratedMessage& message) {
  // value_or matters only for a null pointer, which a reference cannot supply; an empty message
  // yields "0".
  return "0" + KRVWebsafeEncodeProto(&message).value_or("");
}
