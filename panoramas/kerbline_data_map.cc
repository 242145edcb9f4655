/*
 * Lazily inflates a compressed grid blob and answers cell lookups from it. The first query goes
 * through ensureUnpackedAndValid, which calls unpack once: inflate under a size cap, read the
 * 8-byte little-endian header, skip to the data offset, take width × height cell bytes, then let
 * the subclass's readRemainingDataFromInput read its per-item data. getIndicesForYaw turns a
 * direction into a cell and indexAtX reads that cell's item. Both share the decoded state and give
 * neutral answers when decoding failed.
 */
#include "panoramas/kerbline_data_map.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/internal_report.h"
#include "fetcher/data_zlib_additions.h"
#include "panoramas/kerbline_angles.h"
#include "panoramas/le_java_data_input.h"
#include "services/data_input_provider.h"

namespace {

using krvcore::kerbline::kKerblineHalfPi;
using krvcore::kerbline::kKerblinePi;
using krvcore::kerbline::kKerblineTwoPi;
using krvcore::kerbline::WrapKerblineYaw;

// Header sizes and data offsets below this are malformed.
constexpr int kMinimumHeaderBytes = 8;

}  // namespace

KRVKerblineDataMap::KRVKerblineDataMap(platform::Data data) : data_(std::move(data)) {}

KRVKerblineDataMap::~KRVKerblineDataMap() = default;

// Reports the map invalid, so only subclasses that override this can ever decode successfully.
bool KRVKerblineDataMap::readRemainingDataFromInput(
    krvcore::kerbline::services::KRVx_LEJavaDataInput*, int) {
  return false;
}

bool KRVKerblineDataMap::ensureUnpackedAndValid() {
  if (!isUnpacked_) isValid_ = unpack();
  return isValid_;
}

bool KRVKerblineDataMap::unpack() {
  // The blob never changes, so a failed inflation is final too: marking the map decoded keeps
  // every later lookup (hundreds per tile mesh) from inflating it again.
  isUnpacked_ = true;
  std::optional<platform::Data> inflated =
      KRVx_qxb_dataByInflatingData(data_, nullptr, kKRVKerblineMapMaxInflatedBytes);
  // No inflated data leaves the map invalid for good, since isUnpacked_ is already set.
  if (!inflated) return false;

  krvcore::utils::PtrDataInputProvider provider(inflated->bytes(), inflated->size());
  krvcore::kerbline::services::KRVx_LEJavaDataInput input(&provider);
  try {
    // The fields read here total 8 bytes (one, two, two, two, one), which is why both the header
    // size and the data offset must be at least 8.
    const int headerSize = input.ReadUnsignedByte();
    if (headerSize < kMinimumHeaderBytes) return false;
    const int numberOfItems = input.ReadUnsignedShort();
    const int width = input.ReadUnsignedShort();
    const int height = input.ReadUnsignedShort();
    const int dataOffset = input.ReadUnsignedByte();
    if (dataOffset < kMinimumHeaderBytes) return false;
    // Example: an offset of 12 skips the four bytes between the header and the cells.
    if (dataOffset > kMinimumHeaderBytes) input.SkipBytes(dataOffset - kMinimumHeaderBytes);
    // Cells are row-major, one byte each, so cell (x, y) sits at y × width + x; the product is
    // taken in size_t.
    lookupIDMatrix_ = input.ReadDataOfLength(static_cast<size_t>(width) * height);
    width_ = width;
    height_ = height;
    // The grid sizes are set before the subclass reads, so a failed item read still leaves them
    // visible while isValid_ stays false.
    return readRemainingDataFromInput(&input, numberOfItems);
  } catch (const krvcore::utils::DataInputProvider::NotEnoughDataException& exception) {
    // Only a short read records a failure text; inflation, header and subclass rejections leave
    // readFailure_ empty.
    readFailure_ =
        std::string("Read beyond end of ") + mapClassName() + " data: " + exception.what() + ".";
    KRV_REPORT_ERROR_INTERNAL("%s", readFailure_->c_str());
    return false;
  }
}

bool KRVKerblineDataMap::getIndicesForYaw(float yaw, float pitch, int* x, int* y) {
  if (!ensureUnpackedAndValid()) return false;
  // A NaN or infinite angle has no cell, and converting it to an integer is undefined.
  if (!std::isfinite(yaw) || !std::isfinite(pitch)) return false;
  yaw = WrapKerblineYaw(yaw);
  *x = static_cast<int>(yaw / kKerblineTwoPi * static_cast<float>(width_));
  // Pitch runs from π/2 (row 0, straight up) to −π/2 (the last row). Example: pitch 0 gives
  // fraction 0.5, so with height 5 the row is 2, while −π/2 gives 1.0, row 5, clamped to 4.
  const float fraction = pitch < -kKerblineHalfPi
                             ? 1.0f
                             : (std::min(pitch, kKerblineHalfPi) - kKerblineHalfPi) / -kKerblinePi;
  const int row = static_cast<int>(fraction * static_cast<float>(height_));
  *y = std::max(0, std::min(row, height_ - 1));
  return true;
}

uint8_t KRVKerblineDataMap::indexAtX(int x, int y) {
  // A zero width or height also guards the read of cell (0, 0) below.
  if (!ensureUnpackedAndValid() || width_ == 0 || height_ == 0) return 0;
  if (x < 0 || x >= width_ || y < 0 || y >= height_) return lookupIDMatrix_.bytes()[0];
  return lookupIDMatrix_.bytes()[static_cast<size_t>(y) * width_ + x];
}
