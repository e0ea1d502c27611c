# The README's commands. `run` and `test` set the machine up first.
BUILD_DIR ?= build
XVFB := xvfb-run -a -s "-screen 0 1280x800x24"

.PHONY: setup build run test test-native test-ui test-e2e bench fuzz-short

setup:
	./scripts/setup

build:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR)

run: setup build
	./$(BUILD_DIR)/brivanta

test: setup build
	$(MAKE) test-native test-ui test-e2e fuzz-short bench

test-native:
	./scripts/check-layout
	cd $(BUILD_DIR) && $(XVFB) ctest --output-on-failure -j4

test-ui:
	cd ui && npm test

# The end-to-end files share one X display and read its pixels, so they run one at a time.
test-e2e:
	BRIVANTA_BINARY=$(CURDIR)/$(BUILD_DIR)/brivanta $(XVFB) node --test --test-concurrency=1 tests/e2e/

bench:
	BRIVANTA_BINARY=$(CURDIR)/$(BUILD_DIR)/brivanta $(XVFB) ./bench/run --small

# A short run of each reader's libFuzzer target (clang), built apart in build-fuzz/.
fuzz-short:
	./scripts/fuzz --seconds 5
