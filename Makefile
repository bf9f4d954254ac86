# Top-level entry points: `make` builds, `make test` builds and runs every test,
# `make run` builds and starts the viewer on the generated sample with settings
# of its own under the build folder (scripts/run-viewer.sh).
# `make test SANITIZE=1` does the same under AddressSanitizer and UBSan.
# `make test SANITIZE=thread` builds and runs only the threaded tests (CTest
# label "threaded") under ThreadSanitizer.

SANITIZE ?= 0
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-asan
CMAKE_FLAGS += -DOX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else ifeq ($(SANITIZE),thread)
BUILD_DIR ?= build-tsan
CMAKE_FLAGS += -DOX_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=Debug
BUILD_TARGET := --target threaded_tests
TEST_FLAGS := -L threaded
# The whole threaded run is bounded, not only each case.
TEST_LIMIT := timeout 1200
else
BUILD_DIR ?= build
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
# Room for the normal and sanitizer builds of several branches at once; the
# default 5 GB keeps less than that and evicts what the next build needs.
export CCACHE_MAXSIZE ?= 20G

.PHONY: all deps configure build test run bench format clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) $(BUILD_TARGET)

# CTest's summary names the skipped tests; the script after it says why each
# skipped (an old log, left by a run cut short, must not stand in for this one's).
test: build
	@cd $(BUILD_DIR) && rm -f Testing/Temporary/LastTest.log && { \
	  $(TEST_LIMIT) ctest --output-on-failure -j $(JOBS) --timeout 300 --resource-spec-file oxCTestResources.json $(TEST_FLAGS); \
	  status=$$?; $(CURDIR)/scripts/print-skipped-tests.sh . || true; exit $$status; }

run: build
	@scripts/run-viewer.sh $(BUILD_DIR)

# The benchmarks of every library (each library's bench/ folder), with the
# anchors they compare with, which the everyday build neither installs nor needs.
bench:
	@scripts/install-deps.sh --bench
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) -DOX_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	@rm -rf build build-asan build-tsan
