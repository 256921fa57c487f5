# Front door for the CMake build. Each target first installs what it needs on a fresh Debian
# machine (scripts/bootstrap with the target's name).
JOBS ?= $(shell nproc)
# Extra configure arguments, e.g. CMAKE_ARGS="-DQUILLET_ORG_NAME=Acme ..." for another organisation.
CMAKE_ARGS ?=
CMAKE_GEN = -G Ninja
PREFIX ?= /usr/local
BOOTSTRAP = @scripts/bootstrap

.PHONY: all bootstrap build test windows windows-configure windows-test linux-arm64 demo bench fuzz \
        install package package-windows format clean

# The release build: build/release/quillet, its completion scripts and manual page.
define release_build
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build build/release -j $(JOBS)
endef

all: build

# Everything that any target needs.
bootstrap:
	$(BOOTSTRAP)

build:
	$(BOOTSTRAP) build
	$(release_build)

# The Linux arm64 release build: build/linux-arm64/quillet, cross-compiled with Debian's
# g++-aarch64-linux-gnu against Debian's arm64 packages and the libraries built once into a
# cache outside the clone (scripts/linux-arm64-deps); its completion scripts are written by
# the program under qemu-user.
define linux_arm64_build
	deps=$$(scripts/linux-arm64-deps) && cmake -S . -B build/linux-arm64 $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQUILLET_CROSS_DEPS="$$deps" $(CMAKE_ARGS)
	cmake --build build/linux-arm64 -j $(JOBS)
endef

linux-arm64:
	$(BOOTSTRAP) arm64
	$(linux_arm64_build)

# Tests run on a build with AddressSanitizer, UndefinedBehaviorSanitizer and libstdc++'s
# assertions, and on what ships: the end-to-end tests run the release build's program and the
# arm64 build's (under qemu-user) too, and the packaging tests install and package the release
# build.
test:
	$(BOOTSTRAP) test
	$(release_build)
	$(linux_arm64_build)
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON \
	  -DQUILLET_BUILD_TESTS=ON -DQUILLET_RELEASE_DIR="$(CURDIR)/build/release" \
	  -DQUILLET_ARM64_DIR="$(CURDIR)/build/linux-arm64" $(CMAKE_ARGS)
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory windows-test

# The Windows build: build/windows/quillet.exe, cross-compiled with MinGW-w64 against libraries
# built once into a cache outside the clone (scripts/windows-deps); its tests run under wine.
windows-configure:
	$(BOOTSTRAP) windows
	deps=$$(scripts/windows-deps) && cmake -S . -B build/windows $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=ON \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DQUILLET_MINGW_DEPS="$$deps" -DQUILLET_LINUX_BIN="$(CURDIR)/build/test/quillet" $(CMAKE_ARGS)

windows: windows-configure
	cmake --build build/windows -j $(JOBS) --target quillet

windows-test: windows-configure
	cmake --build build/windows -j $(JOBS)
	cd build/windows && ctest --output-on-failure -j $(JOBS)

demo:
	$(BOOTSTRAP) demo
	$(release_build)
	scripts/demo

bench:
	$(BOOTSTRAP) bench
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	scripts/bench

# Fuzz targets: a clang build with libFuzzer, ASan and UBSan, each target run FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
fuzz:
	$(BOOTSTRAP) fuzz
	cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	fuzz/run $(FUZZ_SECONDS)

# The release build under PREFIX (DESTDIR is honoured): bin/quillet, the bash, zsh and fish
# completion scripts and the manual page.
install: build
	cmake --install build/release --prefix $(PREFIX)

# build/release/quillet_<version>_<arch>.deb, and the Windows zip when there is a Windows build
# (make windows): its quillet.exe is brought up to date first, so that the zip never holds a
# stale one.
package:
	$(BOOTSTRAP) package
	$(release_build)
	cd build/release && cpack -G DEB
	@if [ -f build/windows/CMakeCache.txt ]; then \
	  cmake --build build/windows -j $(JOBS) --target quillet && \
	  cmake --build build/release --target package_windows; \
	else \
	  echo "package: no Windows build, so no Windows zip (make windows or make package-windows)"; \
	fi

# build/release/quillet-<version>-windows-x86_64.zip: build/windows/quillet.exe, built now, and
# quillet.ps1.
package-windows: windows
	$(BOOTSTRAP) package
	$(release_build)
	cmake --build build/release --target package_windows

# Formats our own sources, never what npm installed.
format:
	find src tests bench fuzz -name node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | xargs clang-format -i

clean:
	rm -rf build
