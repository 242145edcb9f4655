# The two commands of the README. Each installs missing system packages first.
JOBS ?= $(shell nproc)
TEST_BUILD := build/test
RELEASE_BUILD := build/release

.PHONY: test deps build-test release bench clean

test: build-test
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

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

clean:
	rm -rf build
