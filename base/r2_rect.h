#pragma once

#include <iosfwd>

// A rectangle of doubles: an x interval then a y interval. The nine-patch returns its content
// region in this form. An interval is empty when lo > hi; the empty rectangle has both intervals
// empty, as [1, 0].
class KRVx_R2Rect {
 public:
  struct Vector2 {
    double x = 0;
    double y = 0;
    bool operator==(const Vector2&) const = default;
  };

  // A closed interval [lo, hi] of doubles.
  class R1Interval {
   public:
    R1Interval() = default;
    R1Interval(double lo, double hi) : lo_(lo), hi_(hi) {}
    static R1Interval Empty() { return R1Interval(1, 0); }
    static R1Interval FromPointPair(double p, double q);

    double lo() const { return lo_; }
    double hi() const { return hi_; }
    bool is_empty() const { return lo_ > hi_; }
    double GetLength() const { return hi_ - lo_; }

    bool Contains(const R1Interval& y) const;
    bool InteriorContains(const R1Interval& y) const;
    bool Intersects(const R1Interval& y) const;
    bool InteriorIntersects(const R1Interval& y) const;
    void AddPoint(double p);
    void AddInterval(const R1Interval& y);
    // p clamped into the interval; the interval must not be empty.
    double Project(double p) const;
    R1Interval Expanded(double margin) const;
    R1Interval Union(const R1Interval& y) const;
    R1Interval Intersection(const R1Interval& y) const;
    bool ApproxEquals(const R1Interval& y, double max_error) const;

    bool operator==(const R1Interval&) const = default;

   private:
    double lo_ = 1;
    double hi_ = 0;
  };

  // The empty rectangle.
  KRVx_R2Rect() = default;
  KRVx_R2Rect(const R1Interval& x, const R1Interval& y) : x_(x), y_(y) {}
  // From the low corner and the high corner.
  KRVx_R2Rect(const Vector2& lo, const Vector2& hi) : x_(lo.x, hi.x), y_(lo.y, hi.y) {}
  static KRVx_R2Rect Empty() { return KRVx_R2Rect(); }
  static KRVx_R2Rect FromCenterSize(const Vector2& center, const Vector2& size);
  static KRVx_R2Rect FromPointPair(const Vector2& p, const Vector2& q);

  const R1Interval& x() const { return x_; }
  const R1Interval& y() const { return y_; }
  Vector2 lo() const { return {x_.lo(), y_.lo()}; }
  Vector2 hi() const { return {x_.hi(), y_.hi()}; }
  bool is_empty() const { return x_.is_empty(); }

  bool Contains(const Vector2& p) const;
  bool Contains(const KRVx_R2Rect& r) const;
  bool InteriorContains(const KRVx_R2Rect& r) const;
  bool Intersects(const KRVx_R2Rect& r) const;
  bool InteriorIntersects(const KRVx_R2Rect& r) const;
  void AddPoint(const Vector2& p);
  void AddRect(const KRVx_R2Rect& r);
  // p clamped into the rectangle per axis; the rectangle must not be empty.
  Vector2 Project(const Vector2& p) const;
  KRVx_R2Rect Expanded(double margin) const;
  KRVx_R2Rect Union(const KRVx_R2Rect& r) const;
  KRVx_R2Rect Intersection(const KRVx_R2Rect& r) const;
  bool ApproxEquals(const KRVx_R2Rect& r, double max_error = 1e-15) const;

  bool operator==(const KRVx_R2Rect&) const = default;

 private:
  R1Interval x_;
  R1Interval y_;
};

// "[x, y]".
std::ostream& operator<<(std::ostream& os, const KRVx_R2Rect::Vector2& v);
// "[Lo[x lo, y lo], Hi[x hi, y hi]]".
std::ostream& operator<<(std::ostream& os, const KRVx_R2Rect& r);
