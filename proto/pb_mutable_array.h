#pragma once

#include <cstdint>
#include <memory>

#include "proto/pb_array.h"

// Told just before elements are added; the message base marks a repeated field present on its
// first element this way.
// The capacity from which arrays grow by a fraction of their size instead of 32 slots: each
// growth moves every element, so fixed steps would make n appends cost O(n^2).
inline constexpr uint64_t kKRVx_PBArrayGeometricGrowthStart = 128;

class PBMutableArrayDelegate {
 public:
  virtual ~PBMutableArrayDelegate() = default;
  virtual void pbMutableArray(KRVx_PBMutableArray& array, uint64_t willAddElements) = 0;
};

class KRVx_PBMutableArray final : public KRVx_PBArray {
 public:
  explicit KRVx_PBMutableArray(KRVx_PBArrayValueType valueType) : KRVx_PBArray(valueType) {}

  static std::shared_ptr<KRVx_PBMutableArray> arrayWithValueType(KRVx_PBArrayValueType valueType);
  // Empty, with room for exactly capacity elements.
  static std::shared_ptr<KRVx_PBMutableArray> arrayWithValueType(KRVx_PBArrayValueType valueType,
                                                                 uint64_t capacity);
  static std::shared_ptr<KRVx_PBMutableArray> arrayWithValues(const void* values, uint64_t count,
                                                              KRVx_PBArrayValueType valueType);

  // Tells the delegate, then makes room for n more elements: exact on the first allocation, then
  // the next multiple of 32 above the wanted count, and from kKRVx_PBArrayGeometricGrowthStart
  // elements on at least half the capacity more.
  void ensureAdditionalCapacity(uint64_t n);

  void addObject(PBObjectPtr object);
  void addBool(bool value);
  void addInt32(int32_t value);
  void addUInt32(uint32_t value);
  void addInt64(int64_t value);
  void addUInt64(uint64_t value);
  void addFloat(float value);
  void addDouble(double value);

  void replaceObjectAtIndex(uint64_t index, PBObjectPtr object);
  // Appends at index count, replaces below it.
  void setObject(PBObjectPtr object, uint64_t atIndexedSubscript);
  void replaceBoolAtIndex(uint64_t index, bool value);
  void replaceInt32AtIndex(uint64_t index, int32_t value);
  void replaceUInt32AtIndex(uint64_t index, uint32_t value);
  void replaceInt64AtIndex(uint64_t index, int64_t value);
  void replaceUInt64AtIndex(uint64_t index, uint64_t value);
  void replaceFloatAtIndex(uint64_t index, float value);
  void replaceDoubleAtIndex(uint64_t index, double value);

  // Nothing for none or an array without a buffer.
  void appendArray(const KRVx_PBArray* other);
  void appendValues(const void* values, KRVx_PBArrayValueType valueType, uint64_t count);
  void setArray(const KRVx_PBArray& other);
  void removeAllValues();

  // Appends a scalar of the array's own type (the parser's packed reads, which made room first
  // with ensureAdditionalCapacity); past the room made it takes the checked path.
  template <typename T>
  void appendScalarOfOwnType(T value) {
    if (count_ < capacity_) {
      element<T>(count_) = value;
      ++count_;
      ++mutationCount_;
    } else {
      addScalar(valueType_, value);
    }
  }

  // The parser's bulk appends: the room made past the last element, filled by the caller, then
  // counted with didAppend.
  template <typename T>
  T* endOfElements() {
    return &element<T>(count_);
  }
  uint64_t room() const { return capacity_ - count_; }
  void didAppend(uint64_t n) {
    count_ += n;
    mutationCount_ += n;
  }

  PBMutableArrayDelegate* delegate() const { return delegate_; }
  void setDelegate(PBMutableArrayDelegate* delegate) { delegate_ = delegate; }

  uint64_t mutationCount() const { return mutationCount_; }

  std::shared_ptr<KRVx_PBArray> copy() const override;
  std::string className() const override { return "KRVx_PBMutableArray"; }

 protected:
  uint64_t mutationMarker() const override { return mutationCount_; }
  std::shared_ptr<KRVx_PBArray> makeEmptyOfSameClass() const override;

 private:
  template <typename T>
  void addScalar(KRVx_PBArrayValueType type, T value);
  template <typename T>
  void replaceScalar(KRVx_PBArrayValueType type, uint64_t index, T value);

  uint64_t mutationCount_ = 0;
  PBMutableArrayDelegate* delegate_ = nullptr;

  friend void KRVx_PBArrayAddRetainedObject(KRVx_PBMutableArray& array, PBObjectPtr object);
};

// Appends an object the parser has just made. Like the parser's other fast paths it does not
// check for null: the readers it serves never produce one.
void KRVx_PBArrayAddRetainedObject(KRVx_PBMutableArray& array, PBObjectPtr object);
