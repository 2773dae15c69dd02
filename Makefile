# The targets behind ./quarvel.sh (which installs make first where it is
# missing):
#   make run [FILE=path.php]   install what is needed, build, start the program
#   make test                  install what is needed, build, run every test
BUILD ?= build
JOBS ?= $(shell nproc)
DEPS = cmake make g++ pkg-config libpcre2-dev libgtest-dev libgmock-dev libbenchmark-dev \
       libcli11-dev nlohmann-json3-dev libfmt-dev qt6-base-dev php-cli xvfb xauth \
       fonts-liberation2 qt6-translations-l10n php-tcpdf neovim vim time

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
	$(MAKE) --no-print-directory test-windows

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

# The third configuration: the engine, quarvel-cli and their tests cross-built
# for 64-bit Windows with MinGW-w64 and run under Wine (no display needed).
# PCRE2 comes from Debian's source package, GoogleTest from /usr/src/googletest
# (cmake/windows-deps.sh); the .exe files are linked statically.
WIN_BUILD ?= build-windows
WIN_DEPS = cmake make pkg-config dpkg-dev g++-mingw-w64-x86-64-posix wine wine64 \
           libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libfmt-dev
WIN_BUILD_ABS = $(abspath $(WIN_BUILD))
WINE_ENV = WINEPREFIX=$(WIN_BUILD_ABS)/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY=
.PHONY: deps-windows windows test-windows
deps-windows:
	@tools/install-missing.sh $(WIN_DEPS)

windows: deps-windows
	JOBS=$(JOBS) cmake/windows-deps.sh $(WIN_BUILD)/deps
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DQUARVEL_WINDOWS_DEPS=$(WIN_BUILD_ABS)/deps -DQUARVEL_WINEPREFIX=$(WIN_BUILD_ABS)/wineprefix \
	  -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_APP=OFF -DQUARVEL_BUILD_BENCH=OFF
	cmake --build $(WIN_BUILD) -j $(JOBS) --target quarvel-cli

test-windows: windows
	@[ -e $(WIN_BUILD)/wineprefix/system.reg ] || $(WINE_ENV) wineboot -i >/dev/null 2>&1 || true
	cmake --build $(WIN_BUILD) -j $(JOBS)
	cd $(WIN_BUILD) && $(WINE_ENV) QUARVEL_LINUX_CLI=$(abspath $(BUILD))/cli/quarvel-cli \
	  ctest --output-on-failure -j $(JOBS)

# Every build folder: the two of `make test`, fuzz/run.sh's and the Windows
# cross build's.
clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) build-fuzz
