/*
 * Builds and serializes server resources. It provides factories for error, offline and data-URL
 * resources, a versioned big-endian archive for the disk cache with a strict reader, staleness
 * measured from the request time, and an image decoded lazily under a mutex. Everything except the
 * decoded image is fixed at construction, so a refresh produces a new object.
 */
#include "services/server_resource.h"

#include "base/system_clock.h"
#include "platform/foundation/url.h"
#include "platform/graphics/image_codec.h"
#include "services/data_input_provider.h"
#include "services/java_data_input.h"
#include "services/java_data_output.h"

namespace {

// The archive: magic, format version, then the fields big-endian; strings and bytes with a
// 32-bit length.
constexpr int32_t kArchiveMagic = 0x4B525652;  // "KRVR"
// The reader rejects any other version byte, so a change to the layout needs a new value here.
constexpr int8_t kArchiveVersion = 1;
// No archive of ours is larger than an icon body plus its URL.
constexpr uint32_t kMaxArchivedFieldBytes =
    static_cast<uint32_t>(KRVServerResource::kMaxEncodedImageBytes * 4);

// A negative request time marks a resource that never goes stale (isStaleWithClock returns false
// for it).
constexpr int64_t kInvalidTime = -1;
constexpr char kDataImagePrefix[] = "data:image/";

}  // namespace

KRVServerResource::KRVServerResource(std::string URLString,
                                     std::shared_ptr<const platform::Image> image,
                                     std::optional<platform::Data> data, int32_t type,
                                     int64_t serverHash, int64_t requestTime)
    : image_(std::move(image)),
      type_(type),
      URLString_(std::move(URLString)),
      data_(std::move(data)),
      requestTime_(requestTime),
      serverHash_(serverHash) {}

std::shared_ptr<KRVServerResource> KRVServerResource::errorResourceWithURLString(
    std::string URLString, int64_t requestTime) {
  return std::make_shared<KRVServerResource>(std::move(URLString), nullptr, std::nullopt,
                                             kTypeError, 0, requestTime);
}

std::shared_ptr<KRVServerResource> KRVServerResource::offlineResourceWithURLString(
    std::string URLString, std::shared_ptr<const platform::Image> image) {
  return std::make_shared<KRVServerResource>(std::move(URLString), std::move(image), std::nullopt,
                                             kTypeImage, 0, kInvalidTime);
}

std::shared_ptr<KRVServerResource> KRVServerResource::resourceWithImageDataURLString(
    const std::string& URLString) {
  // rfind at position 0 matches only a prefix, so any string not starting with "data:image/" gives
  // null.
  if (URLString.rfind(kDataImagePrefix, 0) != 0) return nullptr;
  const size_t comma = URLString.find(',');
  if (comma == std::string::npos) return nullptr;
  // Base64 grows the bytes by a third: anything longer than that cannot be within the limit.
  if (URLString.size() - comma - 1 > kMaxEncodedImageBytes / 3 * 4 + 4) return nullptr;
  const std::string_view header(URLString.data(), comma);
  const std::string_view payload(URLString.data() + comma + 1, URLString.size() - comma - 1);
  std::optional<platform::Data> bytes;
  // A header whose last seven characters are ";base64" is decoded as Base64. Any other header,
  // such as "data:image/svg+xml", takes the percent-unescape path.
  if (header.size() >= 7 && header.substr(header.size() - 7) == ";base64") {
    bytes = platform::Data::fromBase64(payload);
  } else {
    if (std::optional<std::string> decoded = platform::PercentUnescape(payload))
      bytes = platform::Data(std::vector<uint8_t>(decoded->begin(), decoded->end()));
  }
  // A failed decode, an empty result and an oversized result all give null, and the manager's
  // request path then goes on to the queued fetch.
  if (!bytes || bytes->size() == 0 || bytes->size() > kMaxEncodedImageBytes) return nullptr;
  return std::make_shared<KRVServerResource>(URLString, nullptr, std::move(bytes), kTypeImage, 0,
                                             kInvalidTime);
}

// The layout is: magic int, version byte, type, hash, request time, the URL as a 32-bit length
// plus its bytes, a has-data flag, and then the body's length and bytes only when a body exists.
// resourceWithArchivedData reads the fields in exactly this order.
platform::Data KRVServerResource::archivedData() const {
  krvcore::utils::JavaDataOutput out;
  out.WriteInt(kArchiveMagic);
  out.WriteByte(kArchiveVersion);
  out.WriteInt(type_);
  out.WriteLong(serverHash_);
  out.WriteLong(requestTime_);
  out.WriteInt(static_cast<int32_t>(URLString_.size()));
  out.WriteBytes(URLString_.data(), URLString_.size());
  out.WriteBoolean(data_.has_value());
  if (data_) {
    out.WriteInt(static_cast<int32_t>(data_->size()));
    out.WriteData(*data_);
  }
  return out.takeData();
}

std::shared_ptr<KRVServerResource> KRVServerResource::resourceWithArchivedData(
    const platform::Data& data) {
  krvcore::utils::PtrDataInputProvider provider(data.bytes(), data.size());
  krvcore::utils::JavaDataInput in(&provider);
  try {
    // Any short read throws NotEnoughDataException, which is caught below and turned into null.
    if (in.ReadInt() != kArchiveMagic) return nullptr;
    if (static_cast<int8_t>(in.ReadUnsignedByte()) != kArchiveVersion) return nullptr;
    const int32_t type = in.ReadInt();
    // Only types 1 to 4 (kTypeError through kTypeHTML) are accepted.
    if (type < kTypeError || type > kTypeHTML) return nullptr;
    const int64_t hash = in.ReadLong();
    const int64_t requestTime = in.ReadLong();
    auto readBytes = [&in](std::string& into) {
      // The length is read as a signed int and then cast, so a negative value becomes a huge
      // unsigned number. It then fails the limit check before any resize happens.
      const uint32_t length = static_cast<uint32_t>(in.ReadInt());
      if (length > kMaxArchivedFieldBytes) return false;
      into.resize(length);
      in.ReadBytes(into.data(), length);
      return true;
    };
    std::string url;
    if (!readBytes(url)) return nullptr;
    const uint8_t hasData = in.ReadUnsignedByte();
    // The flag byte must be 0 or 1; any other value rejects the archive.
    if (hasData > 1) return nullptr;
    std::optional<platform::Data> body;
    if (hasData) {
      std::string bytes;
      if (!readBytes(bytes)) return nullptr;
      body = platform::Data(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // Trailing bytes also reject the archive, so only bytes exactly as archivedData wrote them
    // will read.
    if (!provider.IsAtEnd()) return nullptr;
    return std::make_shared<KRVServerResource>(std::move(url), nullptr, std::move(body), type, hash,
                                               requestTime);
  } catch (const krvcore::utils::DataInputProvider::NotEnoughDataException&) {
    return nullptr;
  }
}

// Copies the decoded image under the lock, so the refreshed resource does not need to decode
// again. All other fields are copied, with the new request time.
std::shared_ptr<KRVServerResource> KRVServerResource::refreshedResourceWithTime(
    int64_t requestTime) const {
  std::shared_ptr<const platform::Image> image;
  {
    std::lock_guard lock(imageMutex_);
    image = image_;
  }
  return std::make_shared<KRVServerResource>(URLString_, image, data_, type_, serverHash_,
                                             requestTime);
}

bool KRVServerResource::isStaleWithClock(TVCSClock& clock) const {
  // Offline and data-URL resources carry a negative time and are never stale.
  if (requestTime_ < 0) return false;
  // Example: a valid resource requested at 1,000 ms becomes stale once the clock passes
  // 86,401,000. An error resource requested at the same time becomes stale after 301,000.
  const int64_t interval =
      isValid() ? validResourceUpdateInterval() : errorResourceUpdateInterval();
  return clock.currentTimeMillis() > requestTime_ + interval;
}

std::shared_ptr<const platform::Image> KRVServerResource::image() const {
  std::lock_guard lock(imageMutex_);
  // Returns what is already held when an image exists, when decoding has already failed, or when
  // the type is not an image.
  if (image_ || isImageDataInvalid_ || type_ != kTypeImage) return image_;
  if (data_ && data_->size() <= kMaxEncodedImageBytes) {
    image_ = platform::DecodeImage(*data_, nullptr, kMaxImagePixels);
  }
  // The failure is remembered, so later calls do not decode the same bytes again.
  if (!image_) isImageDataInvalid_ = true;
  return image_;
}
