// Dotted key paths of layers: reading and writing a part of a compound value (a rectangle, a
// point, the transform).
#include <cmath>
#include <optional>

#include "platform/animation/layer.h"

namespace platform {

namespace {

// A run of elements of an array value: a rectangle [x, y, width, height], a point [x, y] or a
// size [width, height].
struct Slice {
  // The part after the base key's first dot.
  const char* path;
  // The length the whole must have, so "origin" matches only a rectangle and "x" only a
  // two-element array.
  size_t arraySize;
  size_t first;
  size_t count;
};
// "bounds.size.width" splits into "bounds" and "size.width", which picks element 2 of [x, y,
// width, height].
constexpr Slice kSlices[] = {
    {"origin", 4, 0, 2},     {"size", 4, 2, 2},        {"origin.x", 4, 0, 1}, {"origin.y", 4, 1, 1},
    {"size.width", 4, 2, 1}, {"size.height", 4, 3, 1}, {"x", 2, 0, 1},        {"y", 2, 1, 1},
    {"width", 2, 0, 1},      {"height", 2, 1, 1},
};

// A whole that is not an array, or has another length, names no slice, and the dotted key is then
// used as a plain key.
const Slice* FindSlice(const std::string& part, const Value& whole) {
  const Value::Array* array = whole.asArray();
  if (!array) return nullptr;
  for (const Slice& slice : kSlices) {
    if (part == slice.path && array->size() == slice.arraySize) return &slice;
  }
  return nullptr;
}

// A transform taken apart: translation, then rotation, then the two scales.
struct Parts {
  double tx = 0, ty = 0, rotation = 0, sx = 1, sy = 1;
};

AffineTransform TransformOf(const Value& value) {
  const Value::Array* array = value.asArray();
  // Anything other than six numbers reads as a default-constructed transform.
  if (!array || array->size() != 6) return {};
  auto at = [&](size_t i) { return (*array)[i].doubleValue(); };
  return {at(0), at(1), at(2), at(3), at(4), at(5)};
}

Value TransformValue(const AffineTransform& t) {
  return Value(
      Value::Array{Value(t.a), Value(t.b), Value(t.c), Value(t.d), Value(t.tx), Value(t.ty)});
}

// A 90-degree turn scaled by 2 is a=0, b=2, c=-2, d=0: sx = 2, rotation = atan2(2, 0) = pi/2, sy =
// (0 + 4) / 2 = 2. The determinant over sx makes a reflection a negative sy.
Parts Decompose(const AffineTransform& t) {
  Parts parts;
  parts.tx = t.tx;
  parts.ty = t.ty;
  parts.sx = std::hypot(t.a, t.b);
  // With a zero first column the rotation comes from the second one.
  parts.rotation = parts.sx > 0 ? std::atan2(t.b, t.a) : std::atan2(-t.c, t.d);
  parts.sy = parts.sx > 0 ? (t.a * t.d - t.b * t.c) / parts.sx : std::hypot(t.c, t.d);
  return parts;
}

// The inverse of Decompose for a transform without skew: the example above comes back as 0, 2, -2,
// 0.
AffineTransform Compose(const Parts& p) {
  const double cosine = std::cos(p.rotation), sine = std::sin(p.rotation);
  return {p.sx * cosine, p.sx * sine, -p.sy * sine, p.sy * cosine, p.tx, p.ty};
}

bool IsTransformPart(const std::string& part) {
  return part == "rotation" || part == "rotation.z" || part == "scale" || part == "scale.x" ||
         part == "scale.y" || part == "translation" || part == "translation.x" ||
         part == "translation.y";
}

Value ReadTransformPart(const std::string& part, const Value& whole) {
  const Parts p = Decompose(TransformOf(whole));
  if (part == "rotation" || part == "rotation.z") return Value(p.rotation);
  if (part == "scale" || part == "scale.x") return Value(p.sx);
  if (part == "scale.y") return Value(p.sy);
  if (part == "translation.x") return Value(p.tx);
  if (part == "translation.y") return Value(p.ty);
  // Reached only for "translation", the one remaining part IsTransformPart admits.
  return Value(Value::Array{Value(p.tx), Value(p.ty)});
}

Value WriteTransformPart(const std::string& part, const Value& whole, const Value& value) {
  // Writing any part rebuilds the whole transform from its parts, so any skew the stored transform
  // had is lost.
  Parts p = Decompose(TransformOf(whole));
  if (part == "rotation" || part == "rotation.z") {
    p.rotation = value.doubleValue();
  } else if (part == "scale") {
    p.sx = p.sy = value.doubleValue(1);
  } else if (part == "scale.x") {
    p.sx = value.doubleValue(1);
  } else if (part == "scale.y") {
    p.sy = value.doubleValue(1);
  } else if (part == "translation.x") {
    p.tx = value.doubleValue();
  } else if (part == "translation.y") {
    p.ty = value.doubleValue();
  } else if (const Value::Array* pair = value.asArray(); pair && pair->size() == 2) {
    p.tx = (*pair)[0].doubleValue();
    p.ty = (*pair)[1].doubleValue();
  }
  return TransformValue(Compose(p));
}

// Splits "base.part" at the first dot; nothing for a plain key.
std::optional<std::pair<std::string, std::string>> Split(const std::string& keyPath) {
  const size_t dot = keyPath.find('.');
  // A leading dot, a trailing dot or no dot leaves the key plain.
  if (dot == std::string::npos || dot == 0 || dot + 1 == keyPath.size()) return std::nullopt;
  return std::make_pair(keyPath.substr(0, dot), keyPath.substr(dot + 1));
}

}  // namespace

Value Layer::valueForKey(const std::string& key) const {
  if (auto split = Split(key)) {
    const auto& [base, part] = *split;
    // Read through valueForKey, so an unset base yields its class default and its parts.
    const Value whole = valueForKey(base);
    if (base == kLayerTransformKey && IsTransformPart(part)) return ReadTransformPart(part, whole);
    if (const Slice* slice = FindSlice(part, whole)) {
      const Value::Array& array = *whole.asArray();
      // A single element is answered as stored; a pair becomes a new two-element array.
      if (slice->count == 1) return array[slice->first];
      return Value(
          Value::Array(array.begin() + static_cast<std::ptrdiff_t>(slice->first),
                       array.begin() + static_cast<std::ptrdiff_t>(slice->first + slice->count)));
    }
  }
  // A plain key, or a dotted one that names no part: stored as it stands.
  auto it = values_.find(key);
  return it != values_.end() ? it->second : defaultValueForKey(key);
}

void Layer::storeValue(const std::string& keyPath, Value value) {
  if (auto split = Split(keyPath)) {
    const auto& [base, part] = *split;
    // An unset base starts from its default, so writing "bounds.size.width" alone keeps the
    // default origin and height.
    const Value whole = valueForKey(base);
    if (base == kLayerTransformKey && IsTransformPart(part)) {
      values_[base] = WriteTransformPart(part, whole, value);
      return;
    }
    if (const Slice* slice = FindSlice(part, whole)) {
      Value::Array array = *whole.asArray();
      const Value::Array* given = value.asArray();
      for (size_t i = 0; i < slice->count; ++i) {
        if (slice->count == 1) {
          array[slice->first] = Value(value.doubleValue());
        } else {
          // Missing elements become 0: writing "bounds.size" with [50] gives width 50 and height
          // 0.
          array[slice->first + i] =
              Value(given && i < given->size() ? (*given)[i].doubleValue() : 0.0);
        }
      }
      values_[base] = Value(std::move(array));
      return;
    }
  }
  // A dotted path that names no part is stored under the whole path as a plain key.
  values_[keyPath] = std::move(value);
}

AffineTransform Layer::transform() const { return TransformOf(valueForKey(kLayerTransformKey)); }

void Layer::setTransform(const AffineTransform& transform) {
  // Goes through setValue, so an animating transaction asks for an action, unlike storeValue.
  setValue(kLayerTransformKey, TransformValue(transform));
}

}  // namespace platform
