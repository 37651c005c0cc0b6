# The two commands of the README: `make run` and `make test`. Both install what
# is missing first (Debian packages through apt, as root or with sudo: `make
# run` what the program needs, `make test` that and what the tests add), then
# configure and build. `make install` installs no system package and never asks
# for root: it names the missing ones and stops. Every step that runs node, npm
# or npx goes through scripts/with-node.sh, so that it runs on a Node the page's
# tools accept.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 60

# Where `make install` puts the program: the user's own ~/.local, no root.
PREFIX ?= $(HOME)/.local
PACKAGE_DIR ?= $(BUILD)/package

.PHONY: run deps deps-tests deps-check web build build-asan build-tsan test test-plain test-asan test-web fuzz bench clean \
  program install installable uninstall package

# What building and running the program needs.
deps:
	bash scripts/install-deps.sh

# That and what the tests, fuzzing and benchmarks add.
deps-tests:
	bash scripts/install-deps.sh --tests

# Only checks the program's Debian packages (and installs the page's npm
# packages, and Node for them when the system's is too old, which needs no
# root).
deps-check:
	bash scripts/install-deps.sh --check

with_node = bash $(CURDIR)/scripts/with-node.sh

define build_page
cd web && $(with_node) npm run build
endef

# The tests are configured when their packages are there (VESTRANO_TESTS in
# CMakeLists.txt); the program needs none of them.
define build_program
cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build $(BUILD) -j $(JOBS) --target vestrano
endef

# The page, built before the C++ build so that its asset step packs it.
web: deps
	$(build_page)

# The desktop program: the page first, so that the program embeds it, then
# the program, which runs with the stand-in solver in its resource folder.
run: web
	$(build_program)
	./$(BUILD)/bin/vestrano

# The program and its solver alone, with the page packed in.
program: web
	$(build_program)

# The same from the packages already installed: the build steps redo only what
# is out of date.
installable: deps-check
	$(build_page)
	$(build_program)

# The program in PREFIX/lib/vestrano, the launcher PREFIX/bin/vestrano, the
# menu entry and the icons (scripts/install.sh says what goes where).
install: installable
	bash scripts/install.sh $(BUILD) $(PREFIX)

uninstall:
	bash scripts/install.sh --uninstall $(PREFIX)

# The release package and its manifest template, in $(PACKAGE_DIR).
package: program
	bash scripts/package.sh $(BUILD) $(PACKAGE_DIR)

build: deps-tests web
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTRANO_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps-tests web
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVESTRANO_SANITIZE=ON -DVESTRANO_TESTS=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The suites whose code runs on threads of ours, under ThreadSanitizer: only
# their targets are built (tests/CMakeLists.txt names them).
build-tsan: deps-tests
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTRANO_SANITIZE_THREAD=ON -DVESTRANO_TESTS=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target thread_checked_tests

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The JSON text reader and the XML reader fuzzed with libFuzzer under the
# sanitizers, side by side so the run takes no longer than one of them.
fuzz: deps-tests
	bash scripts/fuzz-json.sh $(FUZZ_SECONDS) & json=$$!; \
	  xml=0; bash scripts/fuzz-xml.sh $(FUZZ_SECONDS) || xml=$$?; \
	  wait $$json && exit $$xml

# The page's unit tests alone.
test-web: web
	cd web && $(with_node) npx vitest run

# The fuzz run goes first; then every suite runs to its end and the last
# line adds them all up.
test: fuzz build build-asan build-tsan
	bash scripts/run-tests.sh $(BUILD) $(ASAN_BUILD) $(JOBS) $(TSAN_BUILD)

bench: deps-tests web
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVESTRANO_BENCHMARKS=ON -DVESTRANO_TESTS=ON
	cmake --build build-bench -j $(JOBS)
	bash scripts/run-benchmarks.sh build-bench
	cd web && $(with_node) node bench/page-load.mjs ../build-bench && $(with_node) node bench/setup-pages.mjs ../build-bench && \
	  $(with_node) node bench/results.mjs ../build-bench 2

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-bench build-fuzz
