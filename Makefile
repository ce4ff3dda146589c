# Entry points: `make` builds into build/, `make test` runs every test,
# `make demo` drives a whole install against the local server.
BUILD ?= build
JOBS ?= 2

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
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	bash scripts/demo.sh $(BUILD)

bench: configure
	cmake --build $(BUILD) --target bench_extract bench_download setup xlsdk_package -j$(JOBS)
	bash bench/extract_bench.sh $(BUILD)
	bash bench/download_bench.sh $(BUILD)
.PHONY: bench

# Time to the window while the server stalls in each way it can.
bench-window: build
	bash bench/window_time.sh $(BUILD)
.PHONY: bench-window

clean:
	rm -rf $(BUILD)
