# ZÖRV build entry points. Every target installs the Debian packages it needs first.
#   make run      build and start the standalone program
#   make test     build and run every test (CTest), including the sanitizer configurations
#   make install  copy the VST3 bundle into ~/.vst3
#   make bench    build and run the benchmarks
#   make fuzz     build and feed the state reader a million hostile blocks

SHELL := /bin/bash
JOBS  ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
export CCACHE_DIR ?= $(CURDIR)/.cache/ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

DEB_PACKAGES := build-essential cmake ccache pkg-config juce-modules-source \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev \
	libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxrender-dev \
	xvfb xauth x11-utils xdotool imagemagick fonts-dejavu-core \
	jackd2 jack-tools libclang-rt-19-dev locales

VST3_BUNDLE := $(BUILD)/deliverables/ZorvDemo_artefacts/Release/VST3/ZORV-DEMO.vst3
STANDALONE  := $(BUILD)/deliverables/ZorvDemo_artefacts/Release/Standalone/ZORV-DEMO

.PHONY: deps test-locale configure build run test install bench fuzz format asan tsan

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q "install ok installed" || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing: $$missing"; \
		SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
		$$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# The processor's tests and the host check also run under Swedish, a locale that writes numbers
# with a decimal comma: generate it where it is missing.
TEST_LOCALE := sv_SE.UTF-8
test-locale: deps
	@if ! locale -a 2>/dev/null | grep -qix 'sv_SE\.utf-\?8'; then \
		echo "Generating the locale $(TEST_LOCALE)"; \
		SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
		grep -qx '$(TEST_LOCALE) UTF-8' /etc/locale.gen 2>/dev/null || \
			echo '$(TEST_LOCALE) UTF-8' | $$SUDO tee -a /etc/locale.gen >/dev/null; \
		$$SUDO locale-gen >/dev/null; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash tools/run-standalone.sh "$(STANDALONE)"

test: test-locale build asan tsan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Under AddressSanitizer and UndefinedBehaviorSanitizer (with float-to-integer overflow and
# checked container indices): the robustness suite through the chop engine alone and the chop
# engine's own tests, the XML text check's fixed cases and quick fuzz (neither builds JUCE), and
# the processor's tests with the state fuzz, whose hostile blocks reach JUCE's XML reader: those
# build the plug-in's shared code once, never the deliverables or the editor tests.
ASAN_BUILD ?= build-asan
asan: test-locale
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DZORV_SANITIZE=address -DZORV_BUILD_TOOLS=OFF \
		"-DCMAKE_CXX_FLAGS=-fsanitize=float-cast-overflow -fno-sanitize-recover=float-cast-overflow -D_GLIBCXX_ASSERTIONS"
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target zorv_engine_robustness_tests zorv_dsp_tests zorv_xml_check_tests \
		zorv_processor_tests zorv_state_fuzz_tests
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L asan

# The processor, editors and state driven at once from an audio thread, the message
# thread and a host's automation and state threads, under ThreadSanitizer: builds only
# the plug-in's shared code and the concurrency tests.
TSAN_BUILD ?= build-tsan
tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Release -DZORV_SANITIZE=thread -DZORV_BUILD_TOOLS=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target zorv_concurrency_tests
	cd $(TSAN_BUILD) && ctest --output-on-failure -L tsan

install: build
	mkdir -p $(HOME)/.vst3
	rm -rf $(HOME)/.vst3/ZORV-DEMO.vst3
	cp -r $(VST3_BUNDLE) $(HOME)/.vst3/
	@echo "Installed $(HOME)/.vst3/ZORV-DEMO.vst3"

bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DZORV_BUILD_BENCH=ON -DZORV_BUILD_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $$(find $(BUILD)-bench/bench -maxdepth 2 -type f -executable -name 'bench_*'); do echo "== $$b"; $$b; done

# The state fuzz with a million hostile blocks (FUZZ_BLOCKS sets another count): each call under
# a watchdog; it prints how many blocks of each kind it fed, the slowest one and where any
# failing block was kept (build/hostile-inputs/).
FUZZ_BLOCKS ?= 1000000
fuzz: configure
	cmake --build $(BUILD) -j $(JOBS) --target zorv_state_fuzz_tests
	ZORV_FUZZ_BLOCKS=$(FUZZ_BLOCKS) $(BUILD)/tests/fuzz/zorv_state_fuzz_tests

format:
	find engine editor deliverables tests tools bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i
