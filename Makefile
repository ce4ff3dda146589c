# Entry points: `make` builds into build/, `make test` runs every test,
# `make demo` drives a whole install against the local server.
BUILD ?= build
JOBS ?= 2
# Tests at once: most of a Windows test's time is waiting (on Wine, on the
# setup's own pauses, on throttled downloads), and each runs on a machine of its own.
TEST_JOBS ?= 4

.PHONY: all bootstrap configure build test demo clean

all: build

bootstrap:
	@bash scripts/bootstrap.sh

$(BUILD)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release

configure: bootstrap $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(TEST_JOBS)

# Only what the demo needs, so the window shows before the tests are built.
demo: configure
	cmake --build $(BUILD) --target demo_parts -j$(JOBS)
	bash scripts/demo.sh $(BUILD)

# Every benchmark under bench/ and one table of their figures.
bench: configure
	cmake --build $(BUILD) --target setup bench_extract unrar_tool bench_download bench_min_window \
	  bench_window_launch bench_sha256 bench_window_probe xlsdk_package aapt_package emulator_package netfx_package demo_game_frogexpress \
	  -j$(JOBS)
	bash bench/run_all.sh $(BUILD)
.PHONY: bench

# Every parser of what a server, a package or a tool sends, fuzzed on the host
# (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) for FUZZ_SECONDS each.
FUZZ_SECONDS ?= 60
fuzz: bootstrap
	cmake -S tests/fuzz -B $(BUILD)/fuzz -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(BUILD)/fuzz -j$(JOBS)
	bash tests/fuzz/run_fuzz.sh $(BUILD)/fuzz $(BUILD)/fuzz-out $(FUZZ_SECONDS)
.PHONY: fuzz

# Time to the window while the server stalls in each way it can.
bench-window: build
	bash bench/window_time.sh $(BUILD)
.PHONY: bench-window

clean:
	rm -rf $(BUILD)
