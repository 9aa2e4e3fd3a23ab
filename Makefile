# make test  - install what is missing, configure, build, run every test
# make demo  - install, build, start the velkaro simulator and the program ("/debug") on a demo show
PRESET ?= debug
BUILD_DIR := build/$(PRESET)

.PHONY: deps configure build test test-threads demo fuzz bench clean

deps:
	bash scripts/setup-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

# The libraries with worker threads (upload queue, worker, server state, the end-to-end upload, the
# online-entries poll and fetch) under ThreadSanitizer.
test-threads: deps
	cmake --preset tsan
	cmake --build --preset tsan --target test_service test_shell test_entries
	TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/test_service --gtest_brief=1
	TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/test_shell --gtest_brief=1
	TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/test_entries --gtest_brief=1

demo: build
	bash scripts/run-demo.sh $(BUILD_DIR)

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz

bench:
	$(MAKE) build PRESET=release

clean:
	rm -rf build
