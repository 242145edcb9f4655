#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/data.h"

namespace krvcore::kerbline::services {
class KRVx_LEJavaDataInput;
}

// The largest inflated map accepted. A grid of 512 x 256 cells with 255 items needs well under
// 200 KB; anything beyond this cap is treated as a broken (or hostile) blob.
inline constexpr size_t kKRVKerblineMapMaxInflatedBytes = size_t{4} << 20;

// A compressed grid over the sphere of a panorama (yaw across, pitch down) whose cells name items
// that the kind of map gives meaning to. Decoded on first use; once decoded, immutable. No locking
// of its own: decoding happens inside whichever query comes first.
class KRVKerblineDataMap {
 public:
  explicit KRVKerblineDataMap(platform::Data data);
  virtual ~KRVKerblineDataMap();
  KRVKerblineDataMap(const KRVKerblineDataMap&) = delete;
  KRVKerblineDataMap& operator=(const KRVKerblineDataMap&) = delete;

  const platform::Data& data() const { return data_; }
  bool isUnpacked() const { return isUnpacked_; }
  bool isValid() const { return isValid_; }
  // Grid size; 0 until decoded.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const platform::Data& lookupIDMatrix() const { return lookupIDMatrix_; }
  // The text reported when decoding read beyond the end of the data, if it did.
  const std::optional<std::string>& readFailure() const { return readFailure_; }

  // The cell of a direction in radians. NO when the map is invalid or an angle is not finite.
  // x is not clamped; y is clamped into the grid.
  bool getIndicesForYaw(float yaw, float pitch, int* x, int* y);
  // The item of a cell; cells outside the grid answer the item of cell (0, 0), an invalid map 0.
  uint8_t indexAtX(int x, int y);

  // Decodes once, then answers the stored validity.
  bool ensureUnpackedAndValid();

 protected:
  // The kind's item reader after the cell items; the base kind has none and is never valid.
  virtual bool readRemainingDataFromInput(krvcore::kerbline::services::KRVx_LEJavaDataInput* input,
                                          int numberOfItems);
  // The class name in the read failure report.
  virtual const char* mapClassName() const { return "KRVKerblineDataMap"; }

 private:
  bool unpack();

  platform::Data data_;
  bool isUnpacked_ = false;
  bool isValid_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  platform::Data lookupIDMatrix_;
  std::optional<std::string> readFailure_;
};
