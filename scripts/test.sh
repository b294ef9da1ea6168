#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite (those
# labelled `fonts` under three font sets); then builds the suites labelled
# `sanitize` with the thread sanitizer, the fuzz targets, and the suites
# labelled `asan` with the address sanitizer, and runs them. At the end it
# prints each phase's minutes.
# Every build keeps line tables only (FW_DEBUG_INFO=lines): what a
# failure's backtrace needs, at about a third less compile time than -g.
# Every build but the fuzz targets' is a unity build (FW_UNITY): built from
# scratch, a batch of files compiles in much less than its files one by one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}

# Wall-clock minutes of each phase, printed when the run ends (passed or not).
phase_names=()
phase_secs=()
phase_name=
phase_start=$SECONDS
phase() { # the next phase's name (empty: none)
  if [ -n "$phase_name" ]; then
    phase_names+=("$phase_name")
    phase_secs+=($((SECONDS - phase_start)))
  fi
  phase_name=$1
  phase_start=$SECONDS
}
phase_table() {
  phase ""
  local i total=0
  echo "test: minutes per phase"
  for i in "${!phase_names[@]}"; do
    printf 'test:   %-28s %5s\n' "${phase_names[$i]}" "$(awk -v s="${phase_secs[$i]}" 'BEGIN {printf "%.1f", s / 60}')"
    total=$((total + phase_secs[i]))
  done
  printf 'test:   %-28s %5s\n' total "$(awk -v s="$total" 'BEGIN {printf "%.1f", s / 60}')"
}
fontsets=
finish() {
  local status=$?
  phase_table
  [ -z "$fontsets" ] || rm -rf "$fontsets"
  exit $status
}
trap finish EXIT

# A compiler cache, where one is installed, keeps its files in the build
# tree unless told otherwise.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$build/ccache}
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi

phase "setup"
bash "$top/scripts/setup.sh"
bash "$top/scripts/check-layout.sh"
phase "build"
bash "$top/scripts/build.sh" -DFW_DEBUG_INFO=lines -DFW_UNITY=ON
cd "$build"
phase "main suites"
# Most suites spend more than half their time waiting on their peers
# (agents, servers, time-outs), so twice as many run as there are cores:
# the load they are written to pass under.
suite_jobs=$((2 * $(nproc)))
ctest --output-on-failure -j "$suite_jobs" -LE fonts

# The suites labelled `fonts` (pages, unit overview, reports) once per font
# set, fontconfig limited to that set's folder: what the pages draw must
# hold whichever of these a machine has. Screenshots go to fonts-<set>/.
phase "fonts suites (3 sets)"
fontsets=$(mktemp -d)
for set in "dejavu:/usr/share/fonts/truetype/dejavu:DejaVu Sans:DejaVu Serif:DejaVu Sans Mono" \
           "urw:/usr/share/fonts/opentype/urw-base35:Nimbus Sans:Nimbus Roman:Nimbus Mono PS" \
           "liberation:/usr/share/fonts/truetype/liberation2:Liberation Sans:Liberation Serif:Liberation Mono"; do
  IFS=: read -r name dir sans serif mono <<<"$set"
  mkdir -p "$fontsets/$name/cache"
  cat >"$fontsets/$name/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$dir</dir>
  <cachedir>$fontsets/$name/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <alias><family>sans-serif</family><prefer><family>$sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>$serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>$mono</family></prefer></alias>
</fontconfig>
EOF
  echo "test: the fonts suites with $sans"
  FONTCONFIG_FILE="$fontsets/$name/fonts.conf" FW_FONT_SET=$name ctest --output-on-failure -j "$suite_jobs" -L fonts
done

# Configures a sanitizer build in its own folder and builds only the
# targets of the tests with one label (test names are their target names).
build_labelled() { # folder sanitizer label
  cmake -S "$top" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_WERROR=ON -DFW_DEBUG_INFO=lines \
        -DFW_UNITY=ON -DFW_SANITIZE="$2" -DFW_BUILD_BENCH=OFF >/dev/null
  local targets
  mapfile -t targets < <(ctest --test-dir "$1" -N -L "$3" | awk '/Test +#[0-9]+:/ {print $3}')
  if [ ${#targets[@]} -eq 0 ]; then
    echo "test: no tests labelled $3" >&2
    exit 1
  fi
  cmake --build "$1" -j "$(nproc)" --target "${targets[@]}"
}

# Thread-sanitizer pass over the `sanitize` tests.
tsan=${FW_TSAN_BUILD_DIR:-$top/build-tsan}
phase "thread-sanitizer build"
build_labelled "$tsan" thread sanitize
phase "thread-sanitizer suites"
# The sanitizer needs a fixed address layout on kernels with wide mmap
# randomisation; turn randomisation off for the run where that is allowed.
run=()
if setarch "$(uname -m)" -R true 2>/dev/null; then run=(setarch "$(uname -m)" -R); fi
cd "$tsan"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$top/scripts/tsan.supp ${TSAN_OPTIONS:-}" \
  "${run[@]}" ctest --output-on-failure -j "$(nproc)" -L sanitize

# Short libFuzzer runs (clang, address and undefined-behaviour sanitizers)
# over the committed corpora in fuzz/corpus.
fuzz=${FW_FUZZ_BUILD_DIR:-$top/build-fuzz}
phase "fuzz build"
CC=clang CXX=clang++ cmake -S "$top" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_FUZZ=ON \
      -DFW_DEBUG_INFO=lines -DFW_SANITIZE=address,undefined -DFW_BUILD_BENCH=OFF >/dev/null
mapfile -t fuzzers < <(ctest --test-dir "$fuzz" -N -L fuzz | awk '/Test +#[0-9]+:/ {print $3}')
cmake --build "$fuzz" -j "$(nproc)" --target "${fuzzers[@]}"
phase "fuzz runs"
cd "$fuzz"
UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}" ctest --output-on-failure -j "$(nproc)" -L fuzz

# Address-sanitizer pass over the `asan` tests: the tree's items and their
# Edits, with the server program they talk to. What fontconfig and Qt's
# plugins leave allocated at exit is not what it looks for.
asan=${FW_ASAN_BUILD_DIR:-$top/build-asan}
phase "address-sanitizer build"
build_labelled "$asan" address asan
phase "address-sanitizer suites"
cd "$asan"
ASAN_OPTIONS="halt_on_error=1 detect_leaks=0 ${ASAN_OPTIONS:-}" ctest --output-on-failure -j "$(nproc)" -L asan
