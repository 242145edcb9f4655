/*
 * Checks that a key stays reserved while any client's set holds it, that a new set replaces a
 * client's old one as a copy, and that cancelling an unknown client is harmless.
 */
#include "base/reservations.h"

#include <doctest/doctest.h>

#include <string>

namespace {

TEST_CASE("Reservations hold per client sets until cancelled") {
  KRVReservations<std::string> reservations;
  int client_a = 0, client_b = 0;
  CHECK_FALSE(reservations.isReserved("x"));
  CHECK(reservations.indexesOfReservedItemsForArray({"x", "y"}).empty());

  reservations.reserveSet({"x", "y"}, &client_a);
  reservations.reserveSet({"x"}, &client_b);
  CHECK(reservations.isReserved("y"));
  // Only positions 1 (x) and 3 (y) are reserved; z and q are not.
  CHECK(reservations.indexesOfReservedItemsForArray({"z", "x", "q", "y"}) ==
        std::vector<size_t>{1, 3});

  SUBCASE("a key held by two clients stays until both cancel") {
    reservations.cancelReservationForClient(&client_a);
    CHECK(reservations.isReserved("x"));
    // y was held only by client_a, while x is still held by client_b.
    CHECK_FALSE(reservations.isReserved("y"));
    reservations.cancelReservationForClient(&client_b);
    CHECK_FALSE(reservations.isReserved("x"));
  }
  SUBCASE("a new set replaces the client's earlier one and keeps a copy") {
    KRVReservations<std::string>::KeySet keys{"z"};
    reservations.reserveSet(keys, &client_a);
    // Changing the caller's set afterwards has no effect, because reserveSet stored its own copy.
    keys.insert("y");
    CHECK(reservations.isReserved("z"));
    CHECK_FALSE(reservations.isReserved("y"));
  }
  SUBCASE("cancelling an unknown client changes nothing and removing all forgets all") {
    int stranger = 0;
    reservations.cancelReservationForClient(&stranger);
    CHECK(reservations.isReserved("y"));
    reservations.removeAllReservations();
    CHECK_FALSE(reservations.isReserved("x"));
    CHECK_FALSE(reservations.hasReservations());
  }
}

}  // namespace
