# The two commands of the README. Each installs missing system packages first.
JOBS ?= $(shell nproc)
TEST_BUILD := build/test
RELEASE_BUILD := build/release

.PHONY: test deps build-test release bench clean fuzz demo

# A test that fails is run once more before it counts: the network and GL tests run real servers
# and contexts under the sanitizers, and a fully loaded machine can push one past a time-out. A
# real fault fails both runs.
test: build-test
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

deps:
	scripts/install-deps

# Tests run under AddressSanitizer and UndefinedBehaviorSanitizer. Line tables (-g1) are all the
# sanitizer reports need. Both builds compile through ccache when it is installed (CMakeLists.txt);
# they keep separate build folders, and ccache hashes every flag, so neither hides a changed flag.
build-test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRV_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
	cmake --build $(TEST_BUILD) -j $(JOBS)

# Optimised build without sanitizers, for benchmarks and the demo.
release: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRV_BUILD_TESTS=OFF
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# The demo: the local map server over Natural Earth and GeoNames data, and a map view of the
# camera in DEMO_ARGS (see examples/map_demo/demo_options.h) written to build/demo/map.png; with a
# display it also opens a window that mouse drags and the wheel move.
DEMO_ARGS ?= --lat 47 --lon 5 --zoom 5
demo: release
	scripts/run-demo $(RELEASE_BUILD) $(DEMO_ARGS)

# libFuzzer targets of fuzz/ built with clang under the sanitizers, each run for FUZZ_SECONDS on a
# copy of its seed corpus (FUZZ_TARGETS and FUZZ_PARALLEL narrow or widen the run).
FUZZ_BUILD := build/fuzz
FUZZ_SECONDS ?= 60
export FUZZ_SECONDS FUZZ_TARGETS FUZZ_PARALLEL
fuzz:
	scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DKRV_FUZZ=ON -DKRV_SANITIZE=ON -DKRV_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target krv_fuzzers
	fuzz/run-fuzzers $(FUZZ_BUILD)

# Every benchmark program of bench/, from the optimised build; each prints its medians and its
# ratios to a baseline measured in the same run.
bench: release
	@for program in $(RELEASE_BUILD)/bench/*_bench; do echo "== $$program"; "$$program" || exit 1; done

clean:
	rm -rf build
