# The README's commands. `run` and `test` set the machine up first.
BUILD_DIR ?= build
XVFB := xvfb-run -a -s "-screen 0 1280x800x24"
# A compiler cache, when the machine has one (setup installs it), so a build reuses what an
# earlier one compiled; asked when the recipe runs, after setup.
LAUNCHER = $$(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: setup build run test test-native test-ui test-e2e test-sanitizers test-asan test-tsan test-e2e-asan bench fuzz-short

setup:
	./scripts/setup

build:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)
	cmake --build $(BUILD_DIR)

run: setup build
	./$(BUILD_DIR)/brivanta

test: setup build
	$(MAKE) test-native test-ui test-e2e test-sanitizers fuzz-short bench

test-native:
	./scripts/check-layout
	cd $(BUILD_DIR) && $(XVFB) ctest --output-on-failure -j4

test-ui:
	cd ui && npm test

# The end-to-end files share one X display and read its pixels, so they run one at a time.
test-e2e:
	BRIVANTA_BINARY=$(CURDIR)/$(BUILD_DIR)/brivanta $(XVFB) node --test --test-concurrency=1 tests/e2e/

# The native suite under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/) and under
# ThreadSanitizer (build-tsan/), and the end-to-end journeys against the AddressSanitizer
# program; any report fails the run.
test-sanitizers: test-asan test-e2e-asan test-tsan

test-asan:
	$(XVFB) ./scripts/sanitize address

test-e2e-asan:
	$(XVFB) ./scripts/sanitize e2e

test-tsan:
	$(XVFB) ./scripts/sanitize thread

bench:
	BRIVANTA_BINARY=$(CURDIR)/$(BUILD_DIR)/brivanta $(XVFB) ./bench/run --small

# A short run of each reader's libFuzzer target (clang), built apart in build-fuzz/.
fuzz-short:
	./scripts/fuzz --seconds 5
