# Quick start: `make run` plays, `make test` runs every test. Both install what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench sanitize format clean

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

bench: build
	@bash tools/with-display.sh sh -c 'for b in $(BUILD_DIR)/bench/*_bench; do [ -x $$b ] && $$b; done'

sanitize:
	@$(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DPEBBLERUN_SANITIZE=ON

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR)
