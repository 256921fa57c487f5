# Front door for the CMake build. 'make test' and 'make demo' set up a fresh Debian machine first.
JOBS ?= $(shell nproc)
# Extra configure arguments, e.g. CMAKE_ARGS="-DQUILLET_ORG_NAME=Acme ..." for another organisation.
CMAKE_ARGS ?=
CMAKE_GEN = -G Ninja

.PHONY: all bootstrap build test demo bench fuzz format clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build build/release -j $(JOBS)

# Tests run on a build with AddressSanitizer and UndefinedBehaviorSanitizer.
test: bootstrap
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

demo: build
	scripts/demo

bench: bootstrap
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	scripts/bench

# Fuzz targets: a clang build with libFuzzer, ASan and UBSan, each target run FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
fuzz: bootstrap
	cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	fuzz/run $(FUZZ_SECONDS)

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
