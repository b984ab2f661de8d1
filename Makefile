# One entry for everything: each target installs what is missing, then builds.
BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
FUZZ_DIR     ?= build-fuzz
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60

# Debian packages the build, the tests and the screenshots need.
PACKAGES      = cmake ninja-build g++ qt6-base-dev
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

.PHONY: all deps build run test test-asan bench fuzz screenshot clean

all: build

deps:
	$(call install_missing,$(PACKAGES))

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/src/chiplore

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@if [ -f fuzz/CMakeLists.txt ]; then $(MAKE) --no-print-directory test-asan fuzz FUZZ_SECONDS=20; fi

bench: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/bench/chiplore_bench

# Renders the main window with sample files to docs/screenshot.png.
screenshot: build
	$(call install_missing,$(SHOT_PACKAGES))
	xvfb-run -a ./$(BUILD_DIR)/src/chiplore_screenshot docs/screenshot.png

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
