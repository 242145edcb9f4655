// Peak memory of decoding one client vector tile, read from outside (`/usr/bin/time -v`): the
// program makes the benchmark tile with the project's writer and then, unless told "make",
// parses it and holds the parsed message until it exits. The difference between the two modes'
// maximum resident sets is what a decode costs.
//
// Making the tile peaks far higher than the parse and leaves the heap it used fragmented, so it
// runs on a thread of its own (whose allocations stay out of the main heap); once the bytes are
// made the freed memory goes back to the system and the peak is restarted from there. The parse
// then runs on a clean main heap, whatever its allocation pattern. "decode N" parses N times one
// after the other, for profiling.

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "bench/seeded_tile_world.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"

int main(int argc, char** argv) {
  const bool decode = argc < 2 || std::strcmp(argv[1], "make") != 0;
  const int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  auto* registry = KRVx_TVBCClientVectorTileExtensionsRoot::extensionRegistry();
  platform::Data bytes;
  std::thread maker([&bytes] { bytes = krvbench::SeededTileBytes(); });
  maker.join();
  if (bytes.size() == 0) return 1;
  malloc_trim(0);
  // "5" resets the process's peak resident set to its current one.
  std::ofstream("/proc/self/clear_refs") << "5";
  std::shared_ptr<KRVx_TVBCClientVectorTile> parsed;
  if (decode) {
    for (int i = 0; i < repeat; ++i) {
      parsed.reset();
      parsed = KRVx_TVBCClientVectorTile::parseFromData(bytes, registry);
      if (!parsed) return 1;
    }
  }
  std::printf("%s: tile message of %zu bytes\n", decode ? "decode" : "make", bytes.size());
  return 0;
}
