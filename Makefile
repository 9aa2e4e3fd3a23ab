# make test  - install what is missing, configure, build, run every test
# make demo  - install, build, start the velkaro simulator and the program ("/debug") on a demo show
PRESET ?= debug
BUILD_DIR := build/$(PRESET)

.PHONY: deps configure build test demo fuzz bench clean

deps:
	bash scripts/setup-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

test: build
	ctest --preset $(PRESET)

demo: build
	bash scripts/run-demo.sh $(BUILD_DIR)

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz

bench:
	$(MAKE) build PRESET=release

clean:
	rm -rf build
