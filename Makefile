# One entry for everything: each target installs what is missing, then builds.
BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
FUZZ_DIR     ?= build-fuzz
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PREFIX       ?= /usr/local

# Debian packages the build, the tests and the screenshots need: libgme is
# the emulator the player runs, Qt Multimedia its sound output.
PACKAGES      = cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev libgme-dev \
                libxcb1-dev librsvg2-bin
# What the install checks run (tests/install_check.sh): validators, the MIME
# compiler, the manual-page reader, the Debian package tools, and the font
# the layout tests measure with; an X server, a window manager and xprop for
# the title-bar and window-placement tests; exFAT tools for the memory-card test, which mounts a
# real image through FUSE; a sound server of the tests' own, and its recorder,
# for the playback tests; xdotool for the test that types into the running program.
TEST_PACKAGES = desktop-file-utils appstream shared-mime-info man-db dpkg-dev fonts-dejavu-core xvfb openbox x11-utils xdotool \
                exfatprogs exfat-fuse pulseaudio pulseaudio-utils
FUZZ_PACKAGES = clang libclang-rt-14-dev
SHOT_PACKAGES = xvfb xdotool imagemagick

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

.PHONY: all deps test-deps build run check test test-asan bench fuzz fuzz-deps screenshot install deb format clean

all: build

deps:
	$(call install_missing,$(PACKAGES))

test-deps: deps
	$(call install_missing,$(TEST_PACKAGES))

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/src/chiplore

# The everyday loop while working: build and run the plain suite only.
check: build test-deps
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The full gate that CI runs: the plain suite, the sanitized suite, fuzzing.
test: check
	$(MAKE) --no-print-directory test-asan fuzz FUZZ_SECONDS=20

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
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# libFuzzer targets, built with clang in a third tree. Each runs for
# FUZZ_SECONDS on a scratch copy of its committed seed corpus, so a run never
# changes what is committed; fuzz/corpus-work/ keeps what the last run found.
# A crash leaves its input in fuzz/artifacts/ and fails the run.
FUZZ_TARGETS  = fuzz_nsfheader fuzz_newname fuzz_settings fuzz_nsfe fuzz_m3u
FUZZ_WORK     = $(CURDIR)/fuzz/corpus-work
FUZZ_ARTIFACTS = $(CURDIR)/fuzz/artifacts

$(FUZZ_DIR)/build.ninja: | fuzz-deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ \
	  -DCHIPLORE_FUZZ=ON -DCHIPLORE_BENCH=OFF

fuzz-deps: deps
	$(call install_missing,$(FUZZ_PACKAGES))

fuzz: fuzz-deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	@mkdir -p $(FUZZ_ARTIFACTS)
	@for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_WORK)/$$t && mkdir -p $(FUZZ_WORK)/$$t && \
	  cp fuzz/corpus/$$t/* $(FUZZ_WORK)/$$t/ || exit 1; \
	  echo "== $$t: $(FUZZ_SECONDS) s"; \
	  ( cd $(FUZZ_DIR) && QT_QPA_PLATFORM=offscreen \
	    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 \
	    ./fuzz/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	      -print_final_stats=1 -artifact_prefix=$(FUZZ_ARTIFACTS)/$$t- \
	      $$(cat $(CURDIR)/fuzz/$$t.options) $(FUZZ_WORK)/$$t ) > $(FUZZ_WORK)/$$t.log 2>&1; \
	  rc=$$?; \
	  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' $(FUZZ_WORK)/$$t.log; \
	  if [ $$rc -ne 0 ]; then tail -n 60 $(FUZZ_WORK)/$$t.log; echo "$$t failed (log: $(FUZZ_WORK)/$$t.log)"; exit 1; fi; \
	done

# Installs under PREFIX (default /usr/local); DESTDIR, when set, is put in
# front of every path, for staging.
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# The Debian package chiplore_<version>_amd64.deb, in this folder, installed
# with `sudo apt install ./chiplore_*.deb`.
deb: build test-deps
	cd $(BUILD_DIR) && cpack -G DEB -B $(CURDIR)/$(BUILD_DIR)/package
	cp $(BUILD_DIR)/package/chiplore_*.deb .
	@ls -1 chiplore_*.deb

bench: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/bench/chiplore_bench

# Renders the main window with sample files, and its three dialogs, to docs/.
screenshot: build
	$(call install_missing,$(SHOT_PACKAGES))
	xvfb-run -a ./$(BUILD_DIR)/src/chiplore_screenshot docs

# Formats every C++ source with the project's .clang-format.
format:
	$(call install_missing,clang-format)
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
