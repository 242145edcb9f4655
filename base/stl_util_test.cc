/*
 * Checks the owned-pointer deletion helpers with an object that records its id in a shared log
 * when destroyed, so the log shows which objects were deleted and in what order. It also checks
 * whether each helper leaves its container emptied or unchanged.
 */
#include "base/stl_util.h"

#include <doctest/doctest.h>

#include <map>
#include <vector>

namespace krvcore {
namespace base {
namespace {

// The virtual destructor appends the id, making every delete visible in the log.
struct Counted {
  explicit Counted(std::vector<int>* log, int id) : log(log), id(id) {}
  virtual ~Counted() { log->push_back(id); }
  std::vector<int>* log;
  int id;
};

TEST_CASE("Owned pointers of containers are deleted in order") {
  std::vector<int> log;
  SUBCASE("elements, null ones skipped, container emptied") {
    // Deleting the null middle entry does nothing, so the log holds only 1 and 2.
    std::vector<Counted*> v{new Counted(&log, 1), nullptr, new Counted(&log, 2)};
    STLDeleteElements(&v);
    CHECK(v.empty());
    CHECK(log == std::vector<int>{1, 2});
    // A null container returns before any loop.
    STLDeleteElements(static_cast<std::vector<Counted*>*>(nullptr));
  }
  SUBCASE("a range leaves its container as it was") {
    std::vector<Counted*> v{new Counted(&log, 1), new Counted(&log, 2)};
    STLDeleteContainerPointers(v.begin(), v.end());
    // The vector still holds two pointers, now deleted; the test never reads through them again.
    CHECK(v.size() == 2);
    CHECK(log == std::vector<int>{1, 2});
  }
  SUBCASE("map keys and values") {
    std::map<int, Counted*> values{{1, new Counted(&log, 10)}, {2, new Counted(&log, 20)}};
    STLDeleteContainerPairSecondPointers(values.begin(), values.end());
    // A map iterates in key order, 1 then 2, so the values 10 and 20 are deleted in that order.
    CHECK(log == std::vector<int>{10, 20});
    std::map<Counted*, int> keys{{new Counted(&log, 30), 1}};
    STLDeleteContainerPairFirstPointers(keys.begin(), keys.end());
    CHECK(log.back() == 30);
  }
}

}  // namespace
}  // namespace base
}  // namespace krvcore
