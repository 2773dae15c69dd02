# The targets behind ./quarvel.sh (which installs make first where it is
# missing):
#   make run [FILE=path.php]   install what the window needs, build, start it
#   make test                  install what the tests need too, build, run every test
#   make check                 build, then the tests that start no interpreter (quick)
#   make package               the Debian package quarvel_VERSION_ARCH.deb
#   make install               the programs, manual pages, icon and metainfo
#                              under PREFIX (/usr/local), below DESTDIR
BUILD ?= build
JOBS ?= $(shell nproc)
# What building and running the window needs (php-cli for the check before
# the analysis), then what the tests add: GoogleTest, Google Benchmark, the
# editors whose clients the language server is tried with, the X server the
# window's tests and pictures use, the real PHP text of the window's
# benchmark, and the tools of the package's test.
RUN_DEPS = cmake make g++ pkg-config libpcre2-dev libcli11-dev nlohmann-json3-dev libfmt-dev \
           qt6-base-dev libqscintilla2-qt6-dev qt6-translations-l10n fonts-liberation2 php-cli scdoc
TEST_DEPS = libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth php-tcpdf neovim vim time \
            $(PACKAGE_DEPS) $(PACKAGE_TEST_DEPS)
DEPS = $(RUN_DEPS) $(TEST_DEPS)

.PHONY: deps deps-run build run test check clean screenshot

deps-run:
	@tools/install-missing.sh $(RUN_DEPS)

deps:
	@tools/install-missing.sh $(DEPS)

# Without the tests' packages (after `make run` alone) CMake leaves the tests
# and benchmarks out; `make deps` first brings them in.
build: deps-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/quarvel $(if $(FILE),"$(FILE)")

test: deps build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory test-windows
	$(MAKE) --no-print-directory test-package

# The edit-compile-test loop: one configuration, without the tests that start
# the PHP interpreter (label `serial`), which run one at a time.
check: deps build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -LE serial

# The Debian package, from the files `cmake --install` puts in place, with the
# dependencies dpkg-shlibdeps finds (packaging/build-deb.sh).
PACKAGE_DEPS = dpkg-dev
.PHONY: package install test-package
package: build
	@tools/install-missing.sh $(PACKAGE_DEPS)
	packaging/build-deb.sh $(BUILD) .

PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The package checked (lintian, desktop-file-validate, appstreamcli, the
# same files as `make install`), then installed with apt-get on a minimal
# Debian 12 made by debootstrap, where the programs, the manual pages and the
# window under Xvfb are tried (packaging/test-package.sh).
PACKAGE_TEST_DEPS = lintian desktop-file-utils appstream debootstrap
test-package: build
	@tools/install-missing.sh $(PACKAGE_DEPS) $(PACKAGE_TEST_DEPS)
	packaging/test-package.sh $(BUILD)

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
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure --no-tests=error -j $(JOBS)

# Pictures of the window under Xvfb: the worked example analysed, and the
# comparison of the two analyses on TCPDF.
screenshot: build
	@tools/install-missing.sh imagemagick xvfb xauth
	BUILD=$(BUILD) app/screenshot.sh quarvel-screenshot.png
	@tools/install-missing.sh php-tcpdf
	QUARVEL_ARGS="--analysis compare" BUILD=$(BUILD) app/screenshot.sh \
	  quarvel-screenshot-compare.png /usr/share/php/tcpdf/tcpdf.php

# The third configuration: the engine, quarvel-cli and their tests cross-built
# for 64-bit Windows with MinGW-w64 and run under Wine (without a display,
# but for the tests of windows, which get an Xvfb of their own).
# PCRE2 comes from Debian's source package, GoogleTest from /usr/src/googletest
# (cmake/windows-deps.sh); the .exe files are linked statically. The window
# and its tests join when the cross-built Qt is in the cache (see windows-app).
WIN_BUILD ?= build-windows
WIN_DEPS = cmake make pkg-config dpkg-dev g++-mingw-w64-x86-64-posix wine wine64 \
           libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libfmt-dev xvfb xauth
WIN_BUILD_ABS = $(abspath $(WIN_BUILD))
WINE_ENV = WINEPREFIX=$(WIN_BUILD_ABS)/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY=
# The cross-built Qt and QScintilla (cmake/windows-qt.sh): one folder each in
# QUARVEL_CACHE, named by version and options; `make clean` leaves them.
export QUARVEL_CACHE ?= /var/cache/quarvel
WIN_QT = $(shell cmake/windows-qt.sh prefix 2>/dev/null | sed -n 1p)
WIN_QSCI = $(shell cmake/windows-qt.sh prefix 2>/dev/null | sed -n 2p)
WIN_APP_FLAGS = $(if $(shell cmake/windows-qt.sh check 2>/dev/null && echo yes),\
  -DQUARVEL_BUILD_APP=ON -DQUARVEL_WINDOWS_QT=$(WIN_QT) -DQUARVEL_WINDOWS_QSCINTILLA=$(WIN_QSCI),\
  -DQUARVEL_BUILD_APP=OFF)
.PHONY: deps-windows windows test-windows windows-qt windows-app screenshot-windows
deps-windows:
	@tools/install-missing.sh $(WIN_DEPS)

windows: deps-windows
	JOBS=$(JOBS) cmake/windows-deps.sh $(WIN_BUILD)/deps
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DQUARVEL_WINDOWS_DEPS=$(WIN_BUILD_ABS)/deps -DQUARVEL_WINEPREFIX=$(WIN_BUILD_ABS)/wineprefix \
	  -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=OFF $(WIN_APP_FLAGS)
	cmake --build $(WIN_BUILD) -j $(JOBS) --target quarvel-cli

# Without the cached Qt the window's tests are left out (building Qt takes
# longer than CI allows): one line says so, and nothing counts them passed.
test-windows: windows
	@[ -e $(WIN_BUILD)/wineprefix/system.reg ] || $(WINE_ENV) wineboot -i >/dev/null 2>&1 || true
	cmake --build $(WIN_BUILD) -j $(JOBS)
	cd $(WIN_BUILD) && $(WINE_ENV) QUARVEL_LINUX_CLI=$(abspath $(BUILD))/cli/quarvel-cli \
	  ctest --output-on-failure --no-tests=error -j $(JOBS)
	@cmake/windows-qt.sh check || echo "NOT TESTED: the Windows window (quarvel.exe): no cross-built Qt and QScintilla in $(QUARVEL_CACHE) (building it takes about 75 minutes of CPU, 40 to 45 minutes on two free cores, too close to CI's 90 minutes beside the rest); \`make windows-app\` builds it once"

# The window for Windows: Qt and QScintilla cross-built from Debian's source
# packages into the cache (once per machine, at low priority), then
# build-windows/dist/ and quarvel-windows-x64.zip with quarvel.exe,
# quarvel-cli.exe, the DLLs and plugins they need and the German translations.
WIN_APP_DEPS = ninja-build dpkg-dev zip qt6-base-dev qt6-base-dev-tools qmake6 qt6-translations-l10n \
               libqscintilla2-qt6-dev libqscintilla2-qt6-l10n
windows-qt: deps-windows
	@tools/install-missing.sh $(WIN_APP_DEPS)
	nice -n 19 env JOBS=$(JOBS) cmake/windows-qt.sh all

windows-app: windows-qt
	$(MAKE) --no-print-directory windows
	cmake --build $(WIN_BUILD) -j $(JOBS) --target quarvel quarvel-cli
	cmake/windows-dist.sh $(WIN_BUILD) $(WIN_QT) $(WIN_QSCI) quarvel-windows-x64.zip

# quarvel.exe under Wine on Xvfb with Qt's Windows platform plugin, on the
# worked example: a picture, and the caption with "analysiert"; and one of
# the comparison, on the worked example with a closure added.
screenshot-windows: windows-app
	@tools/install-missing.sh imagemagick xvfb xauth x11-utils
	WINEPREFIX=$(WIN_BUILD_ABS)/wineprefix-display app/screenshot-windows.sh $(WIN_BUILD)/dist/quarvel.exe \
	  quarvel-screenshot-windows.png
	WINEPREFIX=$(WIN_BUILD_ABS)/wineprefix-display QUARVEL_ARGS="--analysis compare" \
	  app/screenshot-windows.sh $(WIN_BUILD)/dist/quarvel.exe quarvel-screenshot-windows-compare.png \
	  tests/cli/cases/compare-worked-example/input.php

# Every build folder: the two of `make test`, fuzz/run.sh's and the Windows
# cross build's.
clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) build-fuzz quarvel-windows-x64.zip quarvel_*.deb
