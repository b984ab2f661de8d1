# One entry for everything: each target installs what is missing, then builds.
BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
TSAN_DIR     ?= build-tsan
FUZZ_DIR     ?= build-fuzz
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PREFIX       ?= /usr/local

# Debian packages the build, the tests and the screenshots need: libgme is
# the emulator the player runs, Qt Multimedia its sound output, libsndfile
# writes the exported audio files, ICU and KAKASI (with its dictionary) make
# plain-ASCII names. Qt's translation tools (lupdate, lrelease and their
# CMake functions) make the program's translations, and Qt's own
# translations give its buttons and dialogs the same language.
PACKAGES      = cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev libgme-dev \
                libsndfile1-dev libxcb1-dev librsvg2-bin libicu-dev libkakasi2-dev kakasi-dic \
                qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
# What the install checks run (tests/install_check.sh): validators, the MIME
# compiler, the manual-page reader, the Debian package tools and Debian's
# package checker lintian, and the font
# the layout tests measure with; an X server, a window manager and xprop for
# the title-bar and window-placement tests; exFAT tools for the memory-card test, which mounts a
# real image through FUSE; a sound server of the tests' own, and its recorder,
# for the playback tests; btrfs and ext4 tools for the journal tests, which fill and remount
# small loop-mounted images; xdotool for the test that types into the running program.
TEST_PACKAGES = desktop-file-utils appstream shared-mime-info man-db dpkg-dev lintian fonts-dejavu-core xvfb openbox x11-utils xdotool \
                exfatprogs exfat-fuse pulseaudio pulseaudio-utils btrfs-progs e2fsprogs util-linux
# What `make deb` needs beyond the build: the package's dependencies come
# from dpkg-shlibdeps, which CPack finds the binaries for with file.
DEB_PACKAGES = dpkg-dev file
FORMAT_PACKAGES = clang-format
# The static checks: clang-tidy (the checks in .clang-tidy) and clazy, for
# Qt's own pitfalls.
LINT_PACKAGES = clang-tidy clazy
FUZZ_PACKAGES = clang libclang-rt-14-dev
# The benchmark's cold-cache row makes an ext4 image on a loop device; its
# play row starts a sound server of its own.
BENCH_PACKAGES = e2fsprogs mount util-linux pulseaudio strace
SHOT_PACKAGES = xvfb xdotool imagemagick

# Recipes that pipe a test run into its log keep the run's exit status.
SHELL := /bin/bash

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

.PHONY: all deps test-deps build run check test test-asan test-tsan lint gate-summary bench fuzz fuzz-gate fuzz-build fuzz-deps screenshot translations install deb format format-check clean

all: build

deps:
	$(call install_missing,$(PACKAGES))

test-deps: deps
	$(call install_missing,$(TEST_PACKAGES))

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

# WERROR=ON makes every compiler warning in the project's own code an error
# (the CMake option CHIPLORE_WERROR), as the gate does; the tree keeps it.
WERROR ?=
set_werror = $(if $(WERROR),@cmake -S . -B $(1) -DCHIPLORE_WERROR=$(WERROR) > /dev/null)

build: deps $(BUILD_DIR)/build.ninja
	$(call set_werror,$(BUILD_DIR))
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds only what it runs: the program, its player helper and the command
# line (and the completion scripts installed beside it), not the tests and
# the benchmark.
RUN_TARGETS = chiplore chiplore-play chiplore-cli
run: deps $(BUILD_DIR)/build.ninja
	$(call set_werror,$(BUILD_DIR))
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	./$(BUILD_DIR)/src/chiplore

# The everyday loop while working: build and run the plain suite only.
# Each run of a suite leaves its closing lines in $(GATE_DIR), which the
# gate's summary reads.
GATE_DIR = $(CURDIR)/$(BUILD_DIR)/gate
define ctest_logged
	@mkdir -p $(GATE_DIR)
	set -o pipefail; cd $(1) && $(2) ctest --output-on-failure -j $(JOBS) $(3) 2>&1 | tee $(GATE_DIR)/$(4).log
endef

check: build test-deps
	$(call ctest_logged,$(BUILD_DIR),QT_QPA_PLATFORM=offscreen,,plain)

# The full gate that CI runs: the formatting, then the plain suite, the
# sanitized suite and fuzzing, each built with warnings as errors.
test: format-check
	@rm -rf $(GATE_DIR)
	$(MAKE) --no-print-directory check lint test-asan test-tsan fuzz-gate WERROR=ON
	@$(MAKE) --no-print-directory gate-summary

# One line of what the gate ran, and one of its totals.
gate-summary:
	@tools/gate-summary.sh $(GATE_DIR)

# The whole suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a second tree. The tests' own environment
# (tests/CMakeLists.txt) makes every report abort the test that made it, so
# any report fails the run; leak reports go through fuzz/lsan.supp.
SANITIZER_ENV = QT_QPA_PLATFORM=offscreen \
	LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0

$(ASAN_DIR)/build.ninja: | deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCHIPLORE_SANITIZE=ON -DCHIPLORE_BENCH=OFF

test-asan: test-deps $(ASAN_DIR)/build.ninja
	$(call set_werror,$(ASAN_DIR))
	cmake --build $(ASAN_DIR) -j $(JOBS)
	$(call ctest_logged,$(ASAN_DIR),$(SANITIZER_ENV),,asan)

# The tests that run threads (header reads on the pool, planning folders on
# threads, a sort's keys and a staged edit's names on threads, the settings
# store's reader thread, the player's feeder), built with ThreadSanitizer
# in a tree of their own. Debian's Qt is not built for it: fuzz/tsan.supp
# names Qt's own internals, and nothing of ours, and
# src/common/pooltasks.h tells it of the hand-overs Qt makes. The journal's
# tests are left out: their forked children run batches, and ThreadSanitizer
# cannot follow a process that forks while it has threads.
TSAN_TESTS = tst_engine tst_headerreading tst_planner tst_readahead \
             tst_renamer tst_renamestress tst_settings tst_settingsrobust tst_stop \
             tst_listjobs \
             tst_taglist
TSAN_ENV = QT_QPA_PLATFORM=offscreen QTEST_DISABLE_STACK_DUMP=1 \
	TSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/tsan.supp:halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:die_after_fork=0:allocator_may_return_null=1

$(TSAN_DIR)/build.ninja: | deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCHIPLORE_TSAN=ON -DCHIPLORE_BENCH=OFF

test-tsan: test-deps $(TSAN_DIR)/build.ninja
	$(call set_werror,$(TSAN_DIR))
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	$(call ctest_logged,$(TSAN_DIR),$(TSAN_ENV),-R '^($(subst $() ,|,$(strip $(TSAN_TESTS))))$$',tsan)

# clang-tidy with the checks in .clang-tidy and clazy over the program's
# sources, from the build's compile commands; any warning fails. (clazy's
# qstring-ref is left out: the midRef() it asks for is gone in Qt 6.)
LINT_SOURCES = $(shell git ls-files 'src/*.cpp')
lint: build
	$(call install_missing,$(LINT_PACKAGES))
	@mkdir -p $(GATE_DIR)
	run-clang-tidy -quiet -p $(BUILD_DIR) -j $(JOBS) $(LINT_SOURCES) > $(GATE_DIR)/clang-tidy.out 2>&1 || true
	@if grep -E 'warning:|error:' $(GATE_DIR)/clang-tidy.out; then echo "clang-tidy found the above"; exit 1; fi
	@printf '%s\n' $(LINT_SOURCES) | xargs -P $(JOBS) -n 8 clazy-standalone -p $(BUILD_DIR)/compile_commands.json \
	  --checks=level0,level1,no-non-pod-global-static,no-qstring-ref > $(GATE_DIR)/clazy.out 2>&1 || true
	@if grep -E 'warning:|error:' $(GATE_DIR)/clazy.out; then echo "clazy found the above"; exit 1; fi
	@echo "clang-tidy and clazy: no warnings in $(words $(LINT_SOURCES)) sources" | tee $(GATE_DIR)/lint.log

# libFuzzer targets, built with clang in a third tree. One line each below:
# the target's name and how many inputs the gate runs it for (about 20 s on
# this machine). A target also has fuzz/<name>.cpp, fuzz/<name>.options (its
# libFuzzer flags), its seeds in fuzz/corpus/<name>/ and the inputs that once
# made it fail in fuzz/regressions/<name>/ (see CONTRIBUTING.md).
FUZZ_TARGETS = \
  fuzz_nsfheader:180000 \
  fuzz_newname:300000 \
  fuzz_settings:6000 \
  fuzz_nsfe:550000 \
  fuzz_m3u:170000 \
  fuzz_journal:290000 \
  fuzz_convert:200000 \
  fuzz_lengths:8000
FUZZ_NAMES     = $(foreach t,$(FUZZ_TARGETS),$(firstword $(subst :, ,$(t))))
FUZZ_WORK      = $(CURDIR)/fuzz/corpus-work
FUZZ_ARTIFACTS = $(CURDIR)/fuzz/artifacts
# The gate's fuzzing starts from this seed, so two runs of one commit do the
# same work; `make fuzz` explores from a new seed each time unless given one.
FUZZ_GATE_SEED = 1
FUZZ_SEED     ?= 0

fuzz-deps: deps
	$(call install_missing,$(FUZZ_PACKAGES))

# Configured every time, so that a target added above is built.
fuzz-build: fuzz-deps
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DCHIPLORE_FUZZ=ON -DCHIPLORE_BENCH=OFF \
	  -DCHIPLORE_WERROR=$(or $(WERROR),OFF) "-DCHIPLORE_FUZZ_TARGETS=$(FUZZ_NAMES)" > /dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers

# Runs each target over its regressions, each input once, then fuzzes it on a
# scratch copy of its seeds and regressions (fuzz/corpus-work/<name>/, which
# keeps what the run found): $(1) names the length of the run, $(2) the seed.
# A failing input lands in fuzz/artifacts/ and fails the run. With the same
# seed and number of inputs a run is the same every time: addresses are not
# randomized (they reach libFuzzer through compared values), Qt's hashes use
# one seed, and the corpus folder is not read again while the run goes on.
define fuzz_run
	@mkdir -p $(FUZZ_ARTIFACTS)
	@fixed=""; if setarch -R true 2>/dev/null; then fixed="setarch -R"; fi; \
	for entry in $(FUZZ_TARGETS); do \
	  t=$${entry%%:*}; runs=$${entry##*:}; \
	  rm -rf $(FUZZ_WORK)/$$t && mkdir -p $(FUZZ_WORK)/$$t && \
	  cp fuzz/corpus/$$t/* $(FUZZ_WORK)/$$t/ || exit 1; \
	  regressions=""; \
	  if [ -n "$$(ls -A fuzz/regressions/$$t 2>/dev/null)" ]; then regressions=$(CURDIR)/fuzz/regressions/$$t; fi; \
	  echo "== $$t: $(1)"; \
	  ( cd $(FUZZ_DIR) && export QT_QPA_PLATFORM=offscreen QT_HASH_SEED=0 \
	    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 && \
	    if [ -n "$$regressions" ]; then \
	      ./fuzz/$$t $$(cat $(CURDIR)/fuzz/$$t.options) -artifact_prefix=$(FUZZ_ARTIFACTS)/$$t- \
	        $$regressions/* || exit 1; \
	    fi && \
	    $$fixed ./fuzz/$$t $(1) -seed=$(2) -reload=0 -timeout=10 -rss_limit_mb=2048 \
	      -print_final_stats=1 -artifact_prefix=$(FUZZ_ARTIFACTS)/$$t- \
	      $$(cat $(CURDIR)/fuzz/$$t.options) $(FUZZ_WORK)/$$t $$regressions ) > $(FUZZ_WORK)/$$t.log 2>&1; \
	  rc=$$?; \
	  mkdir -p $(GATE_DIR); [ $$rc -ne 0 ] || echo "$$t" >> $(GATE_DIR)/fuzz.log; \
	  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' $(FUZZ_WORK)/$$t.log; \
	  if [ $$rc -ne 0 ]; then grep -v 'WARNING: AddressSanitizer failed to allocate' $(FUZZ_WORK)/$$t.log | tail -n 60; \
	    echo "$$t failed (log: $(FUZZ_WORK)/$$t.log)"; exit 1; fi; \
	done
endef

# The gate's fuzzing: a fixed number of inputs from a fixed seed.
fuzz-gate: fuzz-build
	$(call fuzz_run,-runs=$$runs,$(FUZZ_GATE_SEED))

# Exploring: FUZZ_SECONDS for each target, from any seed (FUZZ_SEED=0 lets
# libFuzzer pick one and print it). Run before a change to a reader is done.
fuzz: fuzz-build
	$(call fuzz_run,-max_total_time=$(FUZZ_SECONDS),$(FUZZ_SEED))

# Installs under PREFIX (default /usr/local); DESTDIR, when set, is put in
# front of every path, for staging.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# The Debian package chiplore_<version>_amd64.deb, in this folder, installed
# with `sudo apt install ./chiplore_*.deb`.
deb: build
	$(call install_missing,$(DEB_PACKAGES))
	cd $(BUILD_DIR) && cpack -G DEB -B $(CURDIR)/$(BUILD_DIR)/package
	cp $(BUILD_DIR)/package/chiplore_*.deb .
	@ls -1 chiplore_*.deb

bench: build
	$(call install_missing,$(BENCH_PACKAGES))
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/bench/chiplore_bench

# Renders the main window with sample files, and its three dialogs, to docs/.
# Brings every translations/chiplore_*.ts up to date with the texts in the
# code (lupdate); NEW=de first makes translations/chiplore_de.ts, a new
# language, which the next build builds into the program.
translations: deps $(BUILD_DIR)/build.ninja
	$(if $(NEW),@test -e translations/chiplore_$(NEW).ts || printf '%s\n' '<?xml version="1.0" encoding="utf-8"?>' '<!DOCTYPE TS>' '<TS version="2.1" language="$(NEW)" sourcelanguage="en_US">' '</TS>' > translations/chiplore_$(NEW).ts)
	cmake -S . -B $(BUILD_DIR) > /dev/null
	cmake --build $(BUILD_DIR) --target update_translations

screenshot: build
	$(call install_missing,$(SHOT_PACKAGES))
	xvfb-run -a ./$(BUILD_DIR)/src/chiplore_screenshot docs

# Formats every C++ source with the project's .clang-format (Debian's
# clang-format 14).
format:
	$(call install_missing,$(FORMAT_PACKAGES))
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails, naming the lines, on a C++ source that `make format` would change.
format-check:
	$(call install_missing,$(FORMAT_PACKAGES))
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@echo "every C++ source is formatted"

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)
