# The targets behind ./quarvel.sh (which installs make first where it is
# missing):
#   make run [FILE=path.php]   install what is needed, build, start the program
#   make test                  install what is needed, build, run every test
BUILD ?= build
JOBS ?= $(shell nproc)
DEPS = cmake make g++ pkg-config libpcre2-dev libgtest-dev libgmock-dev libbenchmark-dev \
       libcli11-dev nlohmann-json3-dev libfmt-dev qt6-base-dev php-cli xvfb xauth \
       fonts-liberation2 qt6-translations-l10n

.PHONY: deps build run test clean screenshot

deps:
	@tools/install-missing.sh $(DEPS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/quarvel $(if $(FILE),"$(FILE)")

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitize

# The second configuration of `make test`: the engine, the command line and
# their tests built with AddressSanitizer and UndefinedBehaviorSanitizer (gcc);
# any report fails the run. No window, no benchmarks.
ASAN_BUILD ?= build-asan
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
.PHONY: test-sanitize
test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_BUILD_APP=OFF \
	  -DQUARVEL_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# A picture of the window after analysing the worked example, under Xvfb.
screenshot: build
	@tools/install-missing.sh imagemagick
	BUILD=$(BUILD) app/screenshot.sh quarvel-screenshot.png

# Every build folder: the two of `make test`, fuzz/run.sh's and the Windows
# cross build's.
clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz build-windows
