/*
 * Interpolates, adds and subtracts animatable values through one recursive helper that pairs
 * numbers or same-length arrays and answers null on any shape mismatch. Each public function then
 * falls back: interpolation steps between the ends, and the arithmetic gives the base value back.
 */
#include "platform/animation/value_interpolation.h"

#include <functional>

namespace platform {

namespace {

// Applies `op` to two numbers or to two equal-length arrays of numbers (recursively); answers
// null when the shapes do not match.
Value Combine(const Value& a, const Value& b, const std::function<double(double, double)>& op) {
  if (a.isNumber() && b.isNumber()) return Value(op(a.doubleValue(), b.doubleValue()));
  const Value::Array* left = a.asArray();
  const Value::Array* right = b.asArray();
  if (!left || !right || left->size() != right->size()) return Value();
  Value::Array out;
  out.reserve(left->size());
  for (size_t i = 0; i < left->size(); ++i) {
    Value element = Combine((*left)[i], (*right)[i], op);
    // A mismatch at any depth nulls the whole result, not just that element.
    if (element.isNull()) return Value();
    out.push_back(std::move(element));
  }
  return Value(std::move(out));
}

}  // namespace

Value InterpolateValues(const Value& from, const Value& to, double progress) {
  Value mixed =
      Combine(from, to, [progress](double a, double b) { return a + (b - a) * progress; });
  if (!mixed.isNull()) return mixed;
  // With mismatched shapes, progress 0.4 gives `from` and 0.5 gives `to`.
  return progress < 0.5 ? from : to;
}

Value AddValues(const Value& base, const Value& by) {
  Value sum = Combine(base, by, std::plus<double>());
  return sum.isNull() ? base : sum;
}

Value SubtractValues(const Value& base, const Value& by) {
  Value difference = Combine(base, by, std::minus<double>());
  return difference.isNull() ? base : difference;
}

}  // namespace platform
