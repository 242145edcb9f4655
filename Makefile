# The two commands of the README. Each installs missing system packages first.
JOBS ?= $(shell nproc)
# Tests run at twice the cores: a test process spends much of its time waiting on its servers,
# its threads and the GL driver, not computing. The whole optimised suite on two cores took
# 476 s at -j2 and 283 s at -j4.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
TEST_BUILD := build/test
RELEASE_BUILD := build/release
TSAN_BUILD := build/tsan

.PHONY: test deps build-test release-configure release release-tests tsan bench clean fuzz demo

# Every test runs twice: under the sanitizers, then in the optimised build, where faults that
# depend on timing or on the optimiser show that the sanitizer build hides. No test is retried:
# one that fails once is a fault of the code or of the test.
test: build-test release-tests
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(TEST_JOBS)
	cd $(RELEASE_BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

deps:
	scripts/install-deps

# Tests run under AddressSanitizer and UndefinedBehaviorSanitizer. Line tables (-g1) are all the
# sanitizer reports need. Every build compiles through ccache when it is installed
# (CMakeLists.txt); they keep separate build folders, and ccache hashes every flag, so none hides
# a changed flag. This build makes the test programs only (krv_tests), with the demo and libkrv.so
# that the end-to-end tests run: the benchmarks and the tools' programs are made by the optimised
# build, which make test builds too.
build-test: deps
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRV_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
	cmake --build $(TEST_BUILD) -j $(JOBS) --target krv_tests

# Optimised build without sanitizers, for the demo, the benchmarks and the second test run. Its
# test programs are left out of the default target (KRV_TESTS_IN_ALL=OFF), so the demo and the
# benchmarks never wait for them; release-tests builds only the test programs on the same
# libraries (and the demo with libkrv.so, which the end-to-end tests run), so make test never
# waits for the benchmarks.
release-configure: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKRV_BUILD_TESTS=ON \
	  -DKRV_TESTS_IN_ALL=OFF

release: release-configure
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

release-tests: release-configure
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target krv_tests

# Every folder's tests under ThreadSanitizer, in a build of their own; too slow for `make test`.
# The suppressions name only system libraries built without ThreadSanitizer (tsan.supp).
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKRV_TSAN=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target krv_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="suppressions=$(CURDIR)/tsan.supp $(TSAN_OPTIONS)" \
	  ctest --output-on-failure -j $(JOBS)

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
