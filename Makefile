# Thin wrapper over the CMake presets.
.PHONY: all debug release asan test run bench fuzz clean
all: debug
debug release asan:
	cmake --preset $@ >/dev/null && cmake --build --preset $@
test:
	scripts/test
run:
	scripts/run
bench: release
fuzz:
	scripts/fuzz
clean:
	rm -rf build
