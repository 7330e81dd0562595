# Zandik's front door.
#   make run            set up, build and play (the bundled test cartridge unless ROMS=... is given)
#   make test           set up, build and run every test
#   make bench          build and run the benchmarks
#   make sanitize       run the tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   make tsan           run the concurrency tests under ThreadSanitizer
#   make fuzz           build the libFuzzer targets with clang and run each for FUZZ_SECONDS (30)
#   make libretro       build the libretro core and run its tests (host program, RetroArch)
#   make windows        cross-build for 64-bit Windows: build-windows/zandik-windows.zip
#   make windows-test   ... and run its Windows checks under Wine
#   make web            build for WebAssembly: build-web/site, the page with the program
#   make web-test       ... and check it: the runner under Node, the page in headless Chromium
#   make web-bench      the page's update time in headless Chromium over a minute of play
#   make deb            Debian packages of the program and the libretro core (build/deb)
#   make deb-test       ... installed, played and removed again (needs root)
#
# Each target installs only the Debian packages it needs (scripts/setup <group>):
# `make run` what building and playing take, `make test` the test tools as well.

BUILD     ?= build
ASAN_BUILD?= build-asan
TSAN_BUILD?= build-tsan
WIN_BUILD ?= build-windows
WEB_BUILD ?= build-web
JOBS      ?= $(shell nproc)
CMAKE_GEN := $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
ROMS      ?=
ARGS      ?=

.PHONY: all setup configure build test run bench sanitize tsan fuzz libretro windows-configure windows windows-test \
        deb deb-test web-configure web web-test web-bench clean

all: build

CONFIGURE = cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZANDIK_WERROR=ON

setup:
	@bash scripts/setup test

# The tests need their tools and a tree configured with them; a tree that `make run`
# configured without GoogleTest is configured again.
configure: setup
	@grep -qx 'ZANDIK_TESTS:STRING=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	  $(CONFIGURE) -DZANDIK_TESTS=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# Only the program and the cartridge: nothing that tests need is installed or built.
run:
	@bash scripts/setup run
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target zandik cartridge
	@$(BUILD)/app/zandik/zandik $(ARGS) $(if $(ROMS),$(ROMS),$(wildcard $(BUILD)/cartridge/zandik.zip))

# Each benchmark runs BENCH_REPS times; the summary table at the end takes the medians.
BENCH_REPS ?= 5
bench: build
	@mkdir -p $(BUILD)/bench-results
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" --benchmark_repetitions=$(BENCH_REPS) \
	  --benchmark_display_aggregates_only=true --benchmark_out_format=json \
	  --benchmark_out=$(BUILD)/bench-results/$$(basename "$$b").json; done
	@$(BUILD)/bench/bench-summary $(BUILD)/bench-results

sanitize: setup
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDIK_WERROR=ON \
	  -DZANDIK_SANITIZE=ON -DZANDIK_BENCH=OFF -DZANDIK_TESTS=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 900 -LE 'conformance|soak|e2e'

# Only what the concurrency tests need is built: ThreadSanitizer has nothing to say
# about code that runs on one thread.
tsan: setup
	@cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZANDIK_WERROR=ON \
	  -DZANDIK_TSAN=ON -DZANDIK_BENCH=OFF -DZANDIK_APP=OFF -DZANDIK_TESTS=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target cabinet_concurrency_test
	@ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) --timeout 600 -L concurrency

fuzz:
	@bash scripts/setup test fuzz
	@bash scripts/fuzz

libretro: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zandik_libretro libretro_test zandik-runner cartridge
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 -L libretro

# The libraries Debian has no Windows build of are built once into $(WIN_BUILD)/deps.
windows-configure: setup
	@bash scripts/setup-windows $(WIN_BUILD)
	@cmake -S . -B $(WIN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZANDIK_WERROR=ON -DZANDIK_BENCH=OFF \
	  -DZANDIK_TESTS=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DZANDIK_WINDOWS_DEPS=$(abspath $(WIN_BUILD))/deps/prefix \
	  -DZANDIK_NATIVE_BUILD=$(abspath $(BUILD)) >/dev/null

windows: windows-configure
	@cmake --build $(WIN_BUILD) -j $(JOBS) --target windows_package
	@echo "$(WIN_BUILD)/zandik-windows.zip"

# Everything cross-built, tested under Wine: every unit test program that is not POSIX
# by nature (cmake/windows.cmake), the Windows paths, the imported DLLs and the runner's
# bytes against the Linux build's runner, all in one headless Wine session; then the
# player's zip end to end on a virtual X server, in a session of its own. The
# instruction exercisers run too (about a minute of one core); no soak suite is built.
# Of the Linux build only its runner is needed.
windows-test: windows-configure configure
	@cmake --build $(BUILD) -j $(JOBS) --target zandik-runner
	@t0=$$(date +%s); cmake --build $(WIN_BUILD) -j $(JOBS) && \
	  echo "windows-test: cross build in $$(($$(date +%s) - t0)) s"
	@bash scripts/wine-run --session $(WIN_BUILD) \
	  ctest --test-dir $(WIN_BUILD) --output-on-failure -j $(JOBS) --timeout 900 -LE 'soak|e2e'
	@ctest --test-dir $(WIN_BUILD) --output-on-failure --timeout 600 -L e2e

# Built from debian/ with Debian's own tools in a copy of the sources under
# $(DEB_BUILD), with only the program, the core and the cartridge (no tests).
DEB_BUILD ?= $(BUILD)/deb
deb:
	@bash scripts/setup deb
	@bash scripts/deb $(DEB_BUILD)

# Installs both packages with dpkg, plays the installed program as its menu entry
# starts it and the installed core in RetroArch, then removes both.
deb-test: deb
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target zandik-runner
	@bash tests/deb/installed.sh $(DEB_BUILD) $(BUILD)/tools/runner/zandik-runner

# The WebAssembly build with Debian's emscripten; the libraries it needs are built once
# into $(WEB_BUILD)/deps from Debian's source packages (scripts/setup-web).
web-configure: setup
	@bash scripts/setup-web $(WEB_BUILD)
	@. scripts/web-env.sh && cmake -S . -B $(WEB_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZANDIK_WERROR=ON \
	  -DZANDIK_BENCH=OFF -DZANDIK_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake \
	  -DZANDIK_WEB_DEPS=$(abspath $(WEB_BUILD))/deps/prefix -DZANDIK_NATIVE_BUILD=$(abspath $(BUILD)) >/dev/null

web: web-configure
	@. scripts/web-env.sh && cmake --build $(WEB_BUILD) -j $(JOBS) --target web_site
	@echo "$(WEB_BUILD)/site"

# The runner under Node against the Linux build's, then the page in headless Chromium.
# Of the Linux build only its runner and the cartridge are needed.
web-test: web-configure configure
	@cmake --build $(BUILD) -j $(JOBS) --target zandik-runner cartridge
	@t0=$$(date +%s); . scripts/web-env.sh && cmake --build $(WEB_BUILD) -j $(JOBS) && \
	  echo "web-test: WebAssembly build in $$(($$(date +%s) - t0)) s"
	@ctest --test-dir $(WEB_BUILD) --output-on-failure --timeout 900 --no-tests=error

web-bench: web
	@node bench/web/update_times.mjs $(WEB_BUILD)/site

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-fuzz
