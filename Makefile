# Entry points for people and CI. The real build is CMake + Ninja in build/.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
RELEASE_BUILD ?= build-release
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30
# Findings (crashes, leaks, timeouts, out-of-memory inputs) of `make fuzz`, per harness.
FUZZ_FINDINGS ?= $(FUZZ_BUILD)/findings
JOBS       ?= $(shell nproc)
# ON turns compiler warnings into errors (CI does; .ci/run).
GH_WERROR  ?= OFF
CMAKE_GEN  := -G Ninja -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DGH_WERROR=$(GH_WERROR)
TEST_ENV   := LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null GEARHAVEN_NO_DIALOGS=1
# -noreset: the server would start over whenever its last client leaves, and a test
# connecting just then loses its connection (tests come and go all the time).
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
XVFB       := xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset"
# A part of CI leaves a marker in CI_MARKERS (when set) once its tests have run: .ci/run
# fails when a part it should run left none.
ci_marker   = $(if $(CI_MARKERS),@mkdir -p "$(CI_MARKERS)" && touch "$(CI_MARKERS)/$(1)")

.PHONY: all deps configure build test run bench release-check tidy tidy-diff format-check asan asan-test sanitize-test fuzz clean

all: build

deps:
	@bash tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# CTEST_ARGS picks some tests: every test is labelled with its folder, so
# CTEST_ARGS="-L physics" runs the physics library's.
test: build
	@cd $(BUILD) && $(TEST_ENV) $(XVFB) ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 600 $(CTEST_ARGS)
	$(call ci_marker,test)

# Runs the demo in build/app. Without a display it runs under Xvfb and ends by itself.
# START=docs/examples/falling_box.lua runs that script as the application's start.lua
# instead (the next build puts the demo's back).
run: build
	@if [ -n "$(START)" ]; then cp "$(START)" $(BUILD)/app/start.lua; fi
	@if [ -n "$$DISPLAY" ]; then \
	  cd $(BUILD)/app && ./gearhaven; \
	else \
	  cd $(BUILD)/app && GEARHAVEN_DEMO_SECONDS=$${GEARHAVEN_DEMO_SECONDS:-5} $(TEST_ENV) $(XVFB) ./gearhaven; \
	fi

bench: deps
	@cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target benchmarks
	@cd $(BENCH_BUILD) && $(TEST_ENV) $(XVFB) sh -c 'for b in bench/bench_*; do echo "== $$b"; ./$$b --benchmark_min_time=0.2; done'

# What `make bench` compiles, built as Release with warnings as errors: some warnings show
# only when optimising harder than `make build` does.
release-check: deps
	@cmake -S . -B $(RELEASE_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DGH_WERROR=ON >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS) --target gearhaven ghphysics benchmarks
	$(call ci_marker,release-check)

# The engine folders, bottom layer first, as "platform|math|...": read from GH_LAYERS in
# cmake/Engine.cmake, the one list of them (once, by the first recipe that uses it).
LAYERS = $(eval LAYERS := $$(shell cmake -P cmake/print_layers.cmake))$(LAYERS)

# clang-tidy (.clang-tidy) over the engine folders' units, with what they include from
# those folders; any finding fails. TIDY_FILES, a regular expression on the path from the
# top folder, picks some units (TIDY_FILES=physics/layer/).
TIDY_FILES  ?= ($(LAYERS))/
tidy: build
	@run-clang-tidy-14 -quiet -p $(BUILD) -j $(JOBS) -header-filter='^$(CURDIR)/($(LAYERS))/' \
	  '^$(CURDIR)/$(TIDY_FILES)' >$(BUILD)/tidy.log 2>&1 || \
	  { sed 's/\x1b\[[0-9;]*m//g' $(BUILD)/tidy.log | grep -E -A3 '(error|warning):' || tail -20 $(BUILD)/tidy.log; exit 1; }
	$(call ci_marker,tidy)

# The same checks over only the files changed since TIDY_BASE (its merge base with HEAD:
# what the branch committed, what the working tree changed, new files), in the engine
# folders; any finding in them fails.
TIDY_BASE ?= main
tidy-diff: build
	@bash tools/tidy-diff.sh $(BUILD) $(TIDY_BASE) $(JOBS) '$(LAYERS)'

# Every tracked C and C++ file in the style of .clang-format; any difference fails.
format-check: deps
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format-14 --dry-run --Werror
	$(call ci_marker,format-check)

# AddressSanitizer + UndefinedBehaviorSanitizer build and test run.
asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DGH_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

asan-test: asan
	@cd $(ASAN_BUILD) && $(TEST_ENV) $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure -j $(JOBS) --timeout 1200

# The sanitizer part of CI: only what the tests labelled "sanitize" need is built, and
# only they run (the bad-argument sweep, the fuzz corpus replays, the tests of physics,
# terrain, assets and net).
sanitize-test: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DGH_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target sanitize_tests
	@cd $(ASAN_BUILD) && $(TEST_ENV) $(SANITIZER_ENV) $(XVFB) ctest --output-on-failure --no-tests=error -j $(JOBS) --timeout 1200 -L sanitize
	$(call ci_marker,sanitize)

# Every harness of tests/fuzz built with clang's libFuzzer and the sanitizers, each run
# for FUZZ_SECONDS from its saved corpus, then the random script calls (under Xvfb) as
# long; FUZZ_TARGETS="zip pixmap script_calls" picks some.
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGH_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@$(TEST_ENV) $(XVFB) bash tools/run-fuzzers.sh $(FUZZ_BUILD)/tests/fuzz tests/fuzz/corpus $(FUZZ_BUILD)/corpus \
	  $(FUZZ_FINDINGS) $(FUZZ_SECONDS) "$(FUZZ_TARGETS)"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD)
