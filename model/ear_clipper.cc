#include "model/ear_clipper.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

// At most this many rings (one outer, the rest holes) are joined by cuts: finding each cut
// walks the ring joined so far, so many holes would make the work quadratic.
constexpr int kMaxRings = 65;

// Inside the closed triangle (a, b, c), which is counter-clockwise.
bool InTriangle(Point2D a, Point2D b, Point2D c, Point2D p) {
  return Orientation(a, b, p) >= 0 && Orientation(b, c, p) >= 0 && Orientation(c, a, p) >= 0;
}

// The box round a triangle: a vertex outside it needs no exact test. Offsets from the low
// corner, taken unsigned, test both sides of each axis at once and without a branch.
struct Box {
  int32_t x0, y0, x1, y1;
  uint32_t width, height;
  Box(Point2D a, Point2D b, Point2D c)
      : x0(std::min({a.x, b.x, c.x})),
        y0(std::min({a.y, b.y, c.y})),
        x1(std::max({a.x, b.x, c.x})),
        y1(std::max({a.y, b.y, c.y})),
        width(static_cast<uint32_t>(x1) - static_cast<uint32_t>(x0)),
        height(static_cast<uint32_t>(y1) - static_cast<uint32_t>(y0)) {}
  bool Holds(Point2D q) const {
    return (static_cast<uint32_t>(q.x) - static_cast<uint32_t>(x0) <= width) &
           (static_cast<uint32_t>(q.y) - static_cast<uint32_t>(y0) <= height);
  }
};

}  // namespace

// Called for every ear tested: kept where the callers can inline it.
inline uint32_t EarClipper::ZOrder(int32_t x, int32_t y) const {
  // Offsets from the minimum, at most the span, scaled onto 16 bits: below 2^48 before the
  // shift.
  const uint64_t gx =
      (uint64_t{static_cast<uint32_t>(x) - static_cast<uint32_t>(minX_)} * scale_) >> 32;
  const uint64_t gy =
      (uint64_t{static_cast<uint32_t>(y) - static_cast<uint32_t>(minY_)} * scale_) >> 32;
  return Spread(static_cast<uint32_t>(gx)) | (Spread(static_cast<uint32_t>(gy)) << 1);
}

bool EarClipper::Triangulate(const Point2D* ring, int count, int first, std::vector<int>* indices) {
  return TriangulatePolygon(ring, &count, 1, first, indices);
}

bool EarClipper::TriangulatePolygon(const Point2D* points, const int* ringEnds, int ringCount,
                                    int first, std::vector<int>* indices) {
  if (points == nullptr || ringEnds == nullptr || indices == nullptr || ringCount < 1 ||
      ringCount > kMaxRings) {
    return false;
  }
  distinct_.clear();
  positions_.clear();
  ringEnds_.clear();
  for (int r = 0, start = 0; r < ringCount; start = ringEnds[r++]) {
    if (ringEnds[r] < start + 3) return false;
    const size_t ringStart = distinct_.size();
    for (int i = start; i < ringEnds[r]; ++i) {
      if (distinct_.size() > ringStart && distinct_.back() == points[i]) continue;
      distinct_.push_back(points[i]);
      positions_.push_back(i);
    }
    while (distinct_.size() > ringStart + 1 && distinct_.back() == distinct_[ringStart]) {
      distinct_.pop_back();
      positions_.pop_back();
    }
    if (distinct_.size() < ringStart + 3) return false;
    ringEnds_.push_back(static_cast<int>(distinct_.size()));
  }
  const size_t n = distinct_.size();
  const bool proven = ringCount == 1
                          ? check_.IsSimple(distinct_.data(), static_cast<int>(n))
                          : check_.AreSimpleAndApart(distinct_.data(), ringEnds_.data(), ringCount);
  if (!proven) return false;
  auto ringStart = [this](int r) {
    return r == 0 ? size_t{0} : static_cast<size_t>(ringEnds_[r - 1]);
  };
  auto ringEnd = [this](int r) { return static_cast<size_t>(ringEnds_[r]); };

  // Twice each ring's signed area; the sums of 2^62-sized cross products need 128 bits.
  __int128 expected = 0;
  reversed_.assign(static_cast<size_t>(ringCount), 0);
  for (int r = 0; r < ringCount; ++r) {
    __int128 area = 0;
    for (size_t i = ringStart(r), j = ringEnd(r) - 1; i < ringEnd(r); j = i++) {
      area += static_cast<__int128>(distinct_[j].x) * distinct_[i].y -
              static_cast<__int128>(distinct_[i].x) * distinct_[j].y;
    }
    if (area == 0) return false;
    // The outer ring is linked counter-clockwise, holes clockwise, whatever their own direction.
    reversed_[static_cast<size_t>(r)] = r == 0 ? area < 0 : area > 0;
    expected += r == 0 ? (area < 0 ? -area : area) : (area < 0 ? area : -area);
  }
  // Rings that do not meet lie wholly inside or outside one another: each hole must lie inside
  // the outer ring and outside every other hole, or the odd rule would give another region.
  for (int h = 1; h < ringCount; ++h) {
    const Point2D v = distinct_[ringStart(h)];
    if (!InsideRing(v, ringStart(0), ringEnd(0))) return false;
    for (int g = 1; g < ringCount; ++g) {
      if (g != h && InsideRing(v, ringStart(g), ringEnd(g))) return false;
    }
  }

  // Every node is written below; the cuts add two copies per hole.
  nodes_.resize(n);
  nodes_.reserve(n + 2 * static_cast<size_t>(ringCount - 1));
  for (int r = 0; r < ringCount; ++r) {
    const size_t s = ringStart(r);
    const size_t count = ringEnd(r) - s;
    for (size_t k = 0; k < count; ++k) {
      const size_t i = s + (reversed_[static_cast<size_t>(r)] ? count - 1 - k : k);
      nodes_[s + k] = {distinct_[i],
                       positions_[i],
                       static_cast<int>(s + (k == 0 ? count - 1 : k - 1)),
                       static_cast<int>(s + (k + 1 == count ? 0 : k + 1)),
                       -1,
                       -1,
                       0};
    }
  }
  // Each hole joins the outer ring by a cut from its westmost vertex, westmost holes first.
  holes_.clear();
  for (int h = 1; h < ringCount; ++h) {
    size_t west = ringStart(h);
    for (size_t i = ringStart(h); i < ringEnd(h); ++i) {
      const Point2D p = nodes_[i].p;
      const Point2D w = nodes_[west].p;
      if (p.x < w.x || (p.x == w.x && p.y < w.y)) west = i;
    }
    holes_.push_back(static_cast<int>(west));
  }
  std::sort(holes_.begin(), holes_.end(), [this](int l, int r) {
    const Point2D a = nodes_[static_cast<size_t>(l)].p;
    const Point2D b = nodes_[static_cast<size_t>(r)].p;
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });
  for (size_t k = 0; k < holes_.size(); ++k) {
    if (!BridgeHole(holes_[k])) return false;
  }

  const size_t total = nodes_.size();
  hashed_ = total >= kHashFrom;
  const int start = hashed_ ? HashNodes() : 0;

  // Room for every triangle at once (the vector still grows geometrically); whatever is not
  // written is cut off again below.
  const size_t before = indices->size();
  indices->resize(before + 3 * (total - 2));
  int* out = indices->data() + before;
  size_t written = 0;
  __int128 covered = 0;
  auto emit = [&](int a, int b, int c) {
    const Node& na = nodes_[static_cast<size_t>(a)];
    const Node& nb = nodes_[static_cast<size_t>(b)];
    const Node& nc = nodes_[static_cast<size_t>(c)];
    covered += Orientation(na.p, nb.p, nc.p);
    if (written + 3 > 3 * (total - 2)) return;
    out[written++] = first + na.index;
    out[written++] = first + nb.index;
    out[written++] = first + nc.index;
  };
  // Runs of vertices that are not strictly convex come round again and again (the holes'
  // vertices above all), and none of them can be clipped. A run walked once is remembered from
  // its first vertex to its last: while both stay, the vertices between keep their neighbours
  // and so stay as they were, and later rounds pass them in one step. A run's last vertex is
  // looked at each time, and a run whose last vertex is clipped is forgotten. Rings without
  // holes, and small polygons, are walked round in less time than this bookkeeping takes;
  // small ones also search every vertex for blockers rather than the hash.
  auto at = [](int i) { return static_cast<size_t>(i); };
  // Clips ears until three vertices are left, answering the last one (-1: none found).
  auto clipEars = [&](auto large, auto withRuns) {
    constexpr bool kLarge = decltype(large)::value;
    constexpr bool kRuns = decltype(withRuns)::value;
    if constexpr (kRuns) {
      jump_.assign(total, -1);
      jumpLength_.assign(total, 0);
      jumpFrom_.assign(total, -1);
    }
    int ear = start;
    size_t steps = 0;  // vertices passed since the last ear; a whole round of them is a failure
    int runStart = -1;
    size_t runLength = 0;
    for (size_t left = total; left > 3;) {
      const Node& node = nodes_[at(ear)];
      const int prev = node.prev;
      const int next = node.next;
      const Point2D a = nodes_[at(prev)].p;
      const Point2D c = nodes_[at(next)].p;
      size_t advance = 1;
      int to = next;
      if (Orientation(a, node.p, c) > 0) {
        if constexpr (kRuns) {
          // A run ends: remember it from its first vertex to the one before this.
          if (runStart >= 0 && runLength > 1) {
            const int earlier = jumpFrom_[at(prev)];
            if (earlier >= 0 && jump_[at(earlier)] == prev) jump_[at(earlier)] = -1;
            jump_[at(runStart)] = prev;
            jumpLength_[at(runStart)] = static_cast<int>(runLength - 1);
            jumpFrom_[at(prev)] = runStart;
          }
          runStart = -1;
        }
        if (kLarge ? IsEarHashed(ear, a, node.p, c) : IsEar(ear, a, node.p, c)) {
          emit(prev, ear, next);
          Remove(ear);
          if constexpr (kRuns) {
            const int from = jumpFrom_[at(ear)];
            if (from >= 0 && jump_[at(from)] == ear) jump_[at(from)] = -1;
          }
          --left;
          // Moving on past the next vertex spreads the cuts round the ring: fewer slivers.
          ear = nodes_[at(next)].next;
          steps = 0;
          continue;
        }
      } else if constexpr (kRuns) {
        if (runStart < 0) {
          runStart = ear;
          runLength = 0;
        }
        if (jump_[at(ear)] >= 0) {
          to = jump_[at(ear)];
          advance = static_cast<size_t>(jumpLength_[at(ear)]);
        }
        runLength += advance;
      }
      ear = to;
      steps += advance;
      // A simple polygon always has an ear; should none be found, the general tessellator
      // decides.
      if (steps >= left) return -1;
    }
    return ear;
  };
  const int ear = !hashed_         ? clipEars(std::false_type{}, std::false_type{})
                  : ringCount == 1 ? clipEars(std::true_type{}, std::false_type{})
                                   : clipEars(std::true_type{}, std::true_type{});
  if (ear < 0) {
    indices->resize(before);
    return false;
  }
  const Node& last = nodes_[static_cast<size_t>(ear)];
  emit(last.prev, ear, last.next);
  // Every ear is wound counter-clockwise; together they must make up the polygon's area
  // exactly, n + 2h - 2 of them, or the general tessellator decides after all.
  if (covered != expected || written != 3 * (total - 2)) {
    indices->resize(before);
    return false;
  }
  return true;
}

bool EarClipper::InsideRing(Point2D p, size_t start, size_t end) const {
  bool inside = false;
  for (size_t i = start, j = end - 1; i < end; j = i++) {
    const Point2D a = distinct_[j];
    const Point2D b = distinct_[i];
    if ((a.y > p.y) == (b.y > p.y)) continue;
    // The edge crosses the line y = p.y; east of p when p lies on its inner side.
    const int64_t o = Orientation(a, b, p);
    if (b.y > a.y ? o > 0 : o < 0) inside = !inside;
  }
  return inside;
}

// The cut from hole vertex m (the hole's westmost) to a vertex of the ring it joins: west
// along m's row to the nearest edge, that edge's western end, or a reflex vertex nearer to the
// row inside the triangle so formed. The cut is then proven to meet no edge before it is made.
bool EarClipper::BridgeHole(int m) {
  const Point2D mp = nodes_[static_cast<size_t>(m)].p;
  double nearest = -INFINITY;
  int candidate = -1;
  // The joined ring so far: the outer ring with the holes already cut in.
  int p = 0;
  do {
    const Node& a = nodes_[static_cast<size_t>(p)];
    const Node& b = nodes_[static_cast<size_t>(a.next)];
    if (a.p.y != b.p.y && std::min(a.p.y, b.p.y) <= mp.y && mp.y <= std::max(a.p.y, b.p.y)) {
      const double x =
          a.p.x + (double(mp.y) - a.p.y) * (double(b.p.x) - a.p.x) / (double(b.p.y) - a.p.y);
      if (x < mp.x && x > nearest) {
        nearest = x;
        candidate = a.p.x < b.p.x ? p : a.next;
      }
    }
    p = a.next;
  } while (p != 0);
  if (candidate < 0) return false;
  // Reflex vertices inside the triangle (m, crossing, candidate) would block the cut; the one
  // closest in angle to the row sees m. Only the box round the triangle is searched.
  const Point2D cp = nodes_[static_cast<size_t>(candidate)].p;
  const double west = std::min<double>(cp.x, nearest);
  double best = INFINITY;
  int chosen = candidate;
  p = 0;
  do {
    const Node& v = nodes_[static_cast<size_t>(p)];
    if (p != candidate && v.p.x < mp.x && v.p.x >= west && std::min(cp.y, mp.y) <= v.p.y &&
        v.p.y <= std::max(cp.y, mp.y) &&
        Orientation(nodes_[static_cast<size_t>(v.prev)].p, v.p,
                    nodes_[static_cast<size_t>(v.next)].p) <= 0) {
      const double slope = std::fabs(double(v.p.y) - mp.y) / (double(mp.x) - v.p.x);
      if (slope < best) {
        best = slope;
        chosen = p;
      }
    }
    p = v.next;
  } while (p != 0);
  if (!CutIsClear(m, chosen)) {
    if (chosen == candidate || !CutIsClear(m, candidate)) return false;
    chosen = candidate;
  }
  Split(chosen, m);
  return true;
}

// Whether the cut from hole vertex m to ring vertex c runs inside the polygon: it leaves c into
// the inside of c's corner and meets no edge of the joined ring or of any hole not yet joined,
// except where it starts and ends.
bool EarClipper::CutIsClear(int m, int c) const {
  const Node& cn = nodes_[static_cast<size_t>(c)];
  const Point2D mp = nodes_[static_cast<size_t>(m)].p;
  const Point2D prev = nodes_[static_cast<size_t>(cn.prev)].p;
  const Point2D next = nodes_[static_cast<size_t>(cn.next)].p;
  const bool convex = Orientation(prev, cn.p, next) > 0;
  const bool intoCorner = convex
                              ? Orientation(cn.p, next, mp) > 0 && Orientation(cn.p, mp, prev) > 0
                              : Orientation(cn.p, next, mp) > 0 || Orientation(cn.p, mp, prev) > 0;
  if (!intoCorner) return false;
  // Every edge still in a ring: nodes not yet cut are linked within their own rings. An edge
  // whose box misses the cut's can neither meet it nor share an end with it.
  const Box cut(mp, cn.p, cn.p);
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Point2D u = nodes_[i].p;
    const Point2D v = nodes_[static_cast<size_t>(nodes_[i].next)].p;
    if (std::max(u.x, v.x) < cut.x0 || std::min(u.x, v.x) > cut.x1 || std::max(u.y, v.y) < cut.y0 ||
        std::min(u.y, v.y) > cut.y1) {
      continue;
    }
    const bool sharesEnd = u == mp || u == cn.p || v == mp || v == cn.p;
    if (!sharesEnd) {
      if (SegmentsMeet(mp, cn.p, u, v)) return false;
      continue;
    }
    // An edge from one end of the cut meets it elsewhere only running along it.
    const Point2D shared = (u == mp || u == cn.p) ? u : v;
    const Point2D other = shared == u ? v : u;
    const Point2D far = shared == mp ? cn.p : mp;
    if (other == far) return false;
    if (Orientation(shared, far, other) == 0 &&
        (int64_t{far.x} - shared.x) * (int64_t{other.x} - shared.x) +
                (int64_t{far.y} - shared.y) * (int64_t{other.y} - shared.y) >
            0) {
      return false;
    }
  }
  return true;
}

// Cuts the joined ring at c and the hole at m and links them: c, m, on round the hole back to
// m, then copies of m and c, and on round the ring.
void EarClipper::Split(int c, int m) {
  const auto copyOf = [this](int i) {
    Node copy = nodes_[static_cast<size_t>(i)];
    nodes_.push_back(copy);
    return static_cast<int>(nodes_.size() - 1);
  };
  const int m2 = copyOf(m);
  const int c2 = copyOf(c);
  Node& cn = nodes_[static_cast<size_t>(c)];
  Node& mn = nodes_[static_cast<size_t>(m)];
  const int cNext = cn.next;
  const int mPrev = mn.prev;
  cn.next = m;
  mn.prev = c;
  nodes_[static_cast<size_t>(mPrev)].next = m2;
  nodes_[static_cast<size_t>(m2)].prev = mPrev;
  nodes_[static_cast<size_t>(m2)].next = c2;
  nodes_[static_cast<size_t>(c2)].prev = m2;
  nodes_[static_cast<size_t>(c2)].next = cNext;
  nodes_[static_cast<size_t>(cNext)].prev = c2;
}

int EarClipper::HashNodes() {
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
  // Any map that keeps the order of coordinates does: the hash only narrows the search, the
  // finer the grid the more.
  const auto span =
      static_cast<uint64_t>(std::max<int64_t>({int64_t{maxX} - minX_, int64_t{maxY} - minY_, 1}));
  scale_ = (uint64_t{0xFFFF} << 32) / span;
  // Sorted as (z, node) in one 64-bit key.
  byZ_.resize(nodes_.size());
  for (size_t k = 0; k < nodes_.size(); ++k) {
    nodes_[k].z = ZOrder(nodes_[k].p.x, nodes_[k].p.y);
    byZ_[k] = (uint64_t{nodes_[k].z} << 32) | k;
  }
  SortByKey(&byZ_, &scratch_, [](uint64_t k) { return k >> 32; });
  // The nodes are laid out again in z order, so that the walks along it, which outnumber the
  // steps round the ring many times, read memory in order. Answers where node 0 went.
  const size_t n = byZ_.size();
  rank_.resize(n);
  for (size_t k = 0; k < n; ++k) rank_[byZ_[k] & 0xFFFFFFFF] = static_cast<int>(k);
  zOrdered_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    Node node = nodes_[byZ_[k] & 0xFFFFFFFF];
    node.prev = rank_[static_cast<size_t>(node.prev)];
    node.next = rank_[static_cast<size_t>(node.next)];
    node.prevZ = static_cast<int>(k) - 1;
    node.nextZ = k + 1 == n ? -1 : static_cast<int>(k + 1);
    zOrdered_[k] = node;
  }
  nodes_.swap(zOrdered_);
  return rank_[0];
}

// A vertex that is not strictly convex, inside or on the candidate ear, forbids the cut: the
// new edge would pass through or beside it. Convex vertices need no test, for any vertex inside
// the ear implies a reflex one inside it.
bool EarClipper::Blocks(int p, Point2D q, Point2D a, Point2D b, Point2D c) const {
  // The other side of a cut stands at a corner itself.
  if (q == a || q == b || q == c || !InTriangle(a, b, c, q)) return false;
  const Node& node = nodes_[static_cast<size_t>(p)];
  return Orientation(nodes_[static_cast<size_t>(node.prev)].p, q,
                     nodes_[static_cast<size_t>(node.next)].p) <= 0;
}

bool EarClipper::IsEar(int ear, Point2D a, Point2D b, Point2D c) const {
  const Node& node = nodes_[static_cast<size_t>(ear)];
  const Box box(a, b, c);
  const int stop = node.prev;
  for (int p = nodes_[static_cast<size_t>(node.next)].next; p != stop;
       p = nodes_[static_cast<size_t>(p)].next) {
    const Point2D q = nodes_[static_cast<size_t>(p)].p;
    if (box.Holds(q) && Blocks(p, q, a, b, c)) return false;
  }
  return true;
}

bool EarClipper::IsEarHashed(int ear, Point2D a, Point2D b, Point2D c) const {
  const Node& node = nodes_[static_cast<size_t>(ear)];
  const Box box(a, b, c);
  // Every point of the triangle's box lies between the z values of its corners.
  const uint32_t minZ = ZOrder(box.x0, box.y0);
  const uint32_t maxZ = ZOrder(box.x1, box.y1);
  // The ear's own neighbours stand at its corners and never block it.
  auto blocks = [&](int p) {
    const Point2D q = nodes_[static_cast<size_t>(p)].p;
    return box.Holds(q) && Blocks(p, q, a, b, c);
  };
  auto zOf = [this](int p) { return nodes_[static_cast<size_t>(p)].z; };
  int down = node.prevZ;
  int up = node.nextZ;
  // Both ways at once while both last: a vertex that blocks lies near the ear on either side.
  while (down >= 0 && zOf(down) >= minZ && up >= 0 && zOf(up) <= maxZ) {
    if (blocks(down) || blocks(up)) return false;
    down = nodes_[static_cast<size_t>(down)].prevZ;
    up = nodes_[static_cast<size_t>(up)].nextZ;
  }
  for (; down >= 0 && zOf(down) >= minZ; down = nodes_[static_cast<size_t>(down)].prevZ) {
    if (blocks(down)) return false;
  }
  for (; up >= 0 && zOf(up) <= maxZ; up = nodes_[static_cast<size_t>(up)].nextZ) {
    if (blocks(up)) return false;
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
