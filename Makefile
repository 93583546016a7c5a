# Quorix Telu: build, run and test on a Debian 12 machine.
BUILD_DIR ?= build
ARGS ?=
JOBS ?= $(shell nproc)
# Tests at once: the window tests spend much of their time waiting on the window, so a machine of
# few cores runs four.
TEST_JOBS ?= $(shell n=$$(nproc); echo $$((n < 4 ? 4 : n)))
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DQT_WERROR=ON -DQT_LINE_TABLES_ONLY=ON
endif

.PHONY: all deps check-deps configure build run test bench format clean

all: build

deps:
	./scripts/install-deps.sh

# A fresh clone has no npm packages yet: say so at once instead of failing inside the build.
check-deps:
	@./scripts/install-deps.sh --check

configure: check-deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: deps build
	./scripts/run-app.sh $(BUILD_DIR) $(ARGS)

# clang-tidy runs among the tests (CTest's clang_tidy).
test: deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(TEST_JOBS) --timeout 900

bench: deps build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	./scripts/run-benchmarks.sh $(BUILD_DIR)

format: deps
	./scripts/format.sh

clean:
	rm -rf $(BUILD_DIR) web/desktop/dist
