# Front door for the CMake build. Each target first installs what it needs on a fresh Debian
# machine (scripts/bootstrap with the target's name).
JOBS ?= $(shell nproc)
# Extra configure arguments, e.g. CMAKE_ARGS="-DQUILLET_ORG_NAME=Acme ..." for another organisation.
CMAKE_ARGS ?=
CMAKE_GEN = -G Ninja
PREFIX ?= /usr/local
BOOTSTRAP = @scripts/bootstrap

.PHONY: all bootstrap build test windows windows-configure windows-test windows-release \
        windows-release-configure linux-arm64 linux-portable demo bench fuzz install package package-windows \
        format clean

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

# The portable Linux programs, build/linux-portable-amd64/quillet and
# build/linux-portable-arm64/quillet: static, with no interpreter and no needed library, carrying
# their own OpenSSL, c-ares and libcurl, built once into a cache outside the clone
# (scripts/linux-portable-deps); what the Linux tarballs ship. The arm64 one takes the arm64
# build's other libraries (scripts/linux-arm64-deps and Debian's arm64 packages).
define linux_portable_amd64_build
	deps=$$(scripts/linux-portable-deps amd64) && cmake -S . -B build/linux-portable-amd64 $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF -DQUILLET_PORTABLE=ON \
	  -DQUILLET_PORTABLE_DEPS="$$deps" $(CMAKE_ARGS)
	cmake --build build/linux-portable-amd64 -j $(JOBS)
endef

define linux_portable_build
	$(linux_portable_amd64_build)
	deps=$$(scripts/linux-portable-deps arm64) && cross=$$(scripts/linux-arm64-deps) && \
	  cmake -S . -B build/linux-portable-arm64 $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF -DQUILLET_PORTABLE=ON \
	  -DQUILLET_PORTABLE_DEPS="$$deps" -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
	  -DQUILLET_CROSS_DEPS="$$cross" $(CMAKE_ARGS)
	cmake --build build/linux-portable-arm64 -j $(JOBS)
endef

linux-portable:
	$(BOOTSTRAP) portable
	$(linux_portable_build)

# Tests run on a build with AddressSanitizer, UndefinedBehaviorSanitizer and libstdc++'s
# assertions, and on what ships: the end-to-end tests run the release build's program and the
# arm64 build's (under qemu-user) too, and those of both portable programs inside an empty root
# (all files on amd64, a representative set on arm64 under qemu-user), the packaging tests install
# and package them (the Debian packages, the RPMs, the tarballs of the portable programs, and the
# zip of the Windows release program), and the Windows tests run the Windows release program as
# well as the Windows test build's.
test:
	$(BOOTSTRAP) test
	$(release_build)
	$(linux_arm64_build)
	$(linux_portable_build)
	$(MAKE) --no-print-directory windows-release
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON \
	  -DQUILLET_BUILD_TESTS=ON -DQUILLET_RELEASE_DIR="$(CURDIR)/build/release" \
	  -DQUILLET_ARM64_DIR="$(CURDIR)/build/linux-arm64" \
	  -DQUILLET_PORTABLE_AMD64_DIR="$(CURDIR)/build/linux-portable-amd64" \
	  -DQUILLET_PORTABLE_ARM64_DIR="$(CURDIR)/build/linux-portable-arm64" $(CMAKE_ARGS)
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory windows-test

# The Windows builds, cross-compiled with MinGW-w64 against libraries built once into a cache
# outside the clone (scripts/windows-deps): build/windows-release/quillet.exe, what the zip
# ships (no test hooks), and the test build build/windows, whose tests run under wine, against
# its own quillet.exe and again, as e2e_release_* and windows_release_*, against the release one.
define windows_configure
	deps=$$(scripts/windows-deps) && cmake -S . -B $(1) $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DQUILLET_MINGW_DEPS="$$deps" $(2) $(CMAKE_ARGS)
endef

windows-release-configure:
	$(BOOTSTRAP) windows
	$(call windows_configure,build/windows-release,-DQUILLET_BUILD_TESTS=OFF)

windows-release: windows-release-configure
	cmake --build build/windows-release -j $(JOBS) --target quillet

windows-configure:
	$(BOOTSTRAP) windows
	$(call windows_configure,build/windows,-DQUILLET_BUILD_TESTS=ON \
	  -DQUILLET_LINUX_BIN="$(CURDIR)/build/test/quillet" \
	  -DQUILLET_WINDOWS_RELEASE_EXE="$(CURDIR)/build/windows-release/quillet.exe")

windows: windows-release

# A test that fails under wine is run once more before it counts as failed: wine's process
# start and wineserver now and then fail a run under load (each failure is still printed).
windows-test: windows-release windows-configure
	cmake --build build/windows -j $(JOBS)
	cd build/windows && ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

demo:
	$(BOOTSTRAP) demo
	$(release_build)
	scripts/demo

# The benchmarks measure the portable amd64 program beside the system-linked one.
bench:
	$(BOOTSTRAP) bench portable
	$(linux_portable_amd64_build)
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

# In build/release: quillet_<version>_amd64.deb and quillet-<version>-1.x86_64.rpm; the same
# for arm64 in build/linux-arm64 (the architecture is the build's target: cpack in a cross
# build's folder packages for its system); quillet-<version>-linux-x86_64.tar.gz and
# -aarch64.tar.gz, of the portable programs, in build/linux-portable-amd64 and -arm64; and the
# Windows zip when there is a Windows
# release build (make windows): its quillet.exe is brought up to date first, so that the zip
# never holds a stale one.
package:
	$(BOOTSTRAP) package arm64 portable
	$(release_build)
	$(linux_arm64_build)
	$(linux_portable_build)
	cd build/release && cpack
	cd build/linux-arm64 && cpack
	cd build/linux-portable-amd64 && cpack
	cd build/linux-portable-arm64 && cpack
	@if [ -f build/windows-release/CMakeCache.txt ]; then \
	  cmake --build build/windows-release -j $(JOBS) --target quillet && \
	  cmake --build build/release --target package_windows; \
	else \
	  echo "package: no Windows build, so no Windows zip (make windows or make package-windows)"; \
	fi

# build/release/quillet-<version>-windows-x86_64.zip: build/windows-release/quillet.exe, built
# now, and quillet.ps1.
package-windows: windows
	$(BOOTSTRAP) package
	$(release_build)
	cmake --build build/release --target package_windows

# Formats our own sources, never what npm installed.
format:
	find src tests bench fuzz -name node_modules -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | xargs clang-format -i

clean:
	rm -rf build
