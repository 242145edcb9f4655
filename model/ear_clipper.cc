#include "model/ear_clipper.h"

#include <algorithm>

#include "model/radix_sort.h"

namespace krvcore::model {

namespace {

// Below this size scanning the whole ring for each ear costs less than keeping the hash.
constexpr size_t kHashFrom = 64;

// Spreads the low 16 bits of v over the even bits.
uint32_t Spread(uint32_t v) {
  v &= 0xFFFF;
  v = (v | (v << 8)) & 0x00FF00FF;
  v = (v | (v << 4)) & 0x0F0F0F0F;
  v = (v | (v << 2)) & 0x33333333;
  v = (v | (v << 1)) & 0x55555555;
  return v;
}

// Inside the closed triangle (a, b, c), which is counter-clockwise.
bool InTriangle(Point2D a, Point2D b, Point2D c, Point2D p) {
  return Orientation(a, b, p) >= 0 && Orientation(b, c, p) >= 0 && Orientation(c, a, p) >= 0;
}

}  // namespace

bool EarClipper::Triangulate(const Point2D* ring, int count, int first, std::vector<int>* indices) {
  if (ring == nullptr || count < 3 || indices == nullptr) return false;
  distinct_.clear();
  positions_.clear();
  for (int i = 0; i < count; ++i) {
    if (!distinct_.empty() && distinct_.back() == ring[i]) continue;
    distinct_.push_back(ring[i]);
    positions_.push_back(i);
  }
  while (distinct_.size() > 1 && distinct_.back() == distinct_.front()) {
    distinct_.pop_back();
    positions_.pop_back();
  }
  const size_t n = distinct_.size();
  if (n < 3 || !check_.IsSimple(distinct_.data(), static_cast<int>(n))) return false;

  // The sum of 2^62-sized cross products needs more than 64 bits; only its sign is used.
  __int128 area = 0;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    area += static_cast<__int128>(distinct_[j].x) * distinct_[i].y -
            static_cast<__int128>(distinct_[i].x) * distinct_[j].y;
  }
  if (area == 0) return false;
  const bool reversed = area < 0;

  nodes_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    // Linked counter-clockwise whatever the ring's own direction.
    const size_t i = reversed ? n - 1 - k : k;
    nodes_[k] = {distinct_[i],
                 positions_[i],
                 static_cast<int>(k == 0 ? n - 1 : k - 1),
                 static_cast<int>(k + 1 == n ? 0 : k + 1),
                 -1,
                 -1,
                 0};
  }
  hashed_ = n >= kHashFrom;
  if (hashed_) HashNodes();

  const size_t before = indices->size();
  auto emit = [&](int a, int b, int c) {
    indices->push_back(first + nodes_[static_cast<size_t>(a)].index);
    indices->push_back(first + nodes_[static_cast<size_t>(b)].index);
    indices->push_back(first + nodes_[static_cast<size_t>(c)].index);
  };
  int ear = 0;
  int stop = ear;
  for (size_t left = n; left > 3;) {
    const Node& node = nodes_[static_cast<size_t>(ear)];
    const int prev = node.prev;
    const int next = node.next;
    if (hashed_ ? IsEarHashed(ear) : IsEar(ear)) {
      emit(prev, ear, next);
      Remove(ear);
      --left;
      // Moving on past the next vertex spreads the cuts round the ring: fewer slivers.
      ear = nodes_[static_cast<size_t>(next)].next;
      stop = ear;
      continue;
    }
    ear = next;
    if (ear == stop) {
      // A simple ring always has an ear; should none be found, the general tessellator decides.
      indices->resize(before);
      return false;
    }
  }
  const Node& last = nodes_[static_cast<size_t>(ear)];
  emit(last.prev, ear, last.next);
  return true;
}

uint32_t EarClipper::ZOrder(int32_t x, int32_t y) const {
  const auto gx = static_cast<uint32_t>((double(x) - minX_) * scale_);
  const auto gy = static_cast<uint32_t>((double(y) - minY_) * scale_);
  return Spread(gx) | (Spread(gy) << 1);
}

void EarClipper::HashNodes() {
  int32_t maxX = nodes_[0].p.x;
  int32_t maxY = nodes_[0].p.y;
  minX_ = maxX;
  minY_ = maxY;
  for (const Node& node : nodes_) {
    minX_ = std::min(minX_, node.p.x);
    minY_ = std::min(minY_, node.p.y);
    maxX = std::max(maxX, node.p.x);
    maxY = std::max(maxY, node.p.y);
  }
  // Any scale that keeps the order of coordinates does: the hash only narrows the search.
  scale_ = 65535.0 / static_cast<double>(
                         std::max<int64_t>({int64_t{maxX} - minX_, int64_t{maxY} - minY_, 1}));
  auto zOf = [this](Point2D p) { return ZOrder(p.x, p.y); };
  // Sorted as (z, node) in one 64-bit key.
  byZ_.resize(nodes_.size());
  for (size_t k = 0; k < nodes_.size(); ++k) {
    nodes_[k].z = zOf(nodes_[k].p);
    byZ_[k] = (uint64_t{nodes_[k].z} << 32) | k;
  }
  SortByKey(&byZ_, &scratch_, [](uint64_t k) { return k >> 32; });
  auto node = [this](size_t k) { return static_cast<int>(byZ_[k] & 0xFFFFFFFF); };
  for (size_t k = 0; k < byZ_.size(); ++k) {
    Node& n = nodes_[static_cast<size_t>(node(k))];
    n.prevZ = k == 0 ? -1 : node(k - 1);
    n.nextZ = k + 1 == byZ_.size() ? -1 : node(k + 1);
  }
}

// A vertex that is not strictly convex, inside or on the candidate ear, forbids the cut: the
// new edge would pass through or beside it. Convex vertices need no test, for any vertex inside
// the ear implies a reflex one inside it.
bool EarClipper::Blocks(int p, Point2D a, Point2D b, Point2D c) const {
  const Node& node = nodes_[static_cast<size_t>(p)];
  return InTriangle(a, b, c, node.p) &&
         Orientation(nodes_[static_cast<size_t>(node.prev)].p, node.p,
                     nodes_[static_cast<size_t>(node.next)].p) <= 0;
}

bool EarClipper::IsEar(int ear) const {
  const Node& node = nodes_[static_cast<size_t>(ear)];
  const Point2D a = nodes_[static_cast<size_t>(node.prev)].p;
  const Point2D c = nodes_[static_cast<size_t>(node.next)].p;
  if (Orientation(a, node.p, c) <= 0) return false;
  const int stop = node.prev;
  for (int p = nodes_[static_cast<size_t>(node.next)].next; p != stop;
       p = nodes_[static_cast<size_t>(p)].next) {
    if (Blocks(p, a, node.p, c)) return false;
  }
  return true;
}

bool EarClipper::IsEarHashed(int ear) const {
  const Node& node = nodes_[static_cast<size_t>(ear)];
  const Point2D a = nodes_[static_cast<size_t>(node.prev)].p;
  const Point2D b = node.p;
  const Point2D c = nodes_[static_cast<size_t>(node.next)].p;
  if (Orientation(a, b, c) <= 0) return false;
  auto zOf = [this](int32_t x, int32_t y) { return ZOrder(x, y); };
  const int32_t x0 = std::min({a.x, b.x, c.x});
  const int32_t y0 = std::min({a.y, b.y, c.y});
  const int32_t x1 = std::max({a.x, b.x, c.x});
  const int32_t y1 = std::max({a.y, b.y, c.y});
  // Every point of the triangle's box lies between the z values of its corners.
  const uint32_t minZ = zOf(x0, y0);
  const uint32_t maxZ = zOf(x1, y1);
  auto candidate = [&](int p) {
    const Point2D q = nodes_[static_cast<size_t>(p)].p;
    return q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1 && p != node.prev && p != node.next &&
           p != ear;
  };
  for (int p = node.prevZ; p >= 0 && nodes_[static_cast<size_t>(p)].z >= minZ;
       p = nodes_[static_cast<size_t>(p)].prevZ) {
    if (candidate(p) && Blocks(p, a, b, c)) return false;
  }
  for (int p = node.nextZ; p >= 0 && nodes_[static_cast<size_t>(p)].z <= maxZ;
       p = nodes_[static_cast<size_t>(p)].nextZ) {
    if (candidate(p) && Blocks(p, a, b, c)) return false;
  }
  return true;
}

void EarClipper::Remove(int index) {
  Node& node = nodes_[static_cast<size_t>(index)];
  nodes_[static_cast<size_t>(node.prev)].next = node.next;
  nodes_[static_cast<size_t>(node.next)].prev = node.prev;
  if (node.prevZ >= 0) nodes_[static_cast<size_t>(node.prevZ)].nextZ = node.nextZ;
  if (node.nextZ >= 0) nodes_[static_cast<size_t>(node.nextZ)].prevZ = node.prevZ;
}

}  // namespace krvcore::model
