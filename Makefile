# Quick start: `make run` plays, `make test` runs every test. Both install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS = level objects config records model
# Level switches of `make soak`.
SOAK_SWITCHES ?= 1000
# Where `make install` puts the game.
PREFIX ?= /usr/local

.PHONY: all deps configure build run test install package bench sanitize fuzz soak format clean

all: build

deps:
	@bash tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	./$(BUILD_DIR)/pebblerun

test: build
	@bash tools/with-display.sh ctest --test-dir $(BUILD_DIR) --output-on-failure -j2

# PREFIX/bin/pebblerun, its data in PREFIX/share/pebblerun, a desktop entry and an icon.
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A Debian package (.deb) in $(BUILD_DIR), installing to /usr.
package: build
	@cmake --build $(BUILD_DIR) --target package

bench: build
	@bash tools/with-display.sh sh -c 'for b in $(BUILD_DIR)/bench/*_bench; do [ -x $$b ] && $$b; done'

# The leak check passes over the software OpenGL driver's own blocks (tests/lsan-driver.supp).
sanitize:
	@LSAN_OPTIONS="suppressions=$(CURDIR)/tests/lsan-driver.supp$${LSAN_OPTIONS:+:$$LSAN_OPTIONS}" \
	  $(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DPEBBLERUN_SANITIZE=ON

# Every fuzz target for FUZZ_SECONDS each, one after the other (about 50 minutes by default).
fuzz: build
	@for t in $(FUZZ_TARGETS); do bash tools/run-fuzz.sh $(BUILD_DIR)/fuzz $$t $(FUZZ_SECONDS) || exit 1; done

# SOAK_SWITCHES level switches under AddressSanitizer and LeakSanitizer, with resident memory.
soak:
	@$(MAKE) configure BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DPEBBLERUN_SANITIZE=ON
	@cmake --build build-asan --target level_soak
	@bash tools/with-display.sh build-asan/tools/soak/level_soak $(SOAK_SWITCHES)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR)
