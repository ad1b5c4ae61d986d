#!/usr/bin/env bash
# The whole suite: a normal build and an AddressSanitizer+UndefinedBehaviorSanitizer build, each
# running every CTest test (unit, tool, interop, fuzz corpus replay), the Linux packages built,
# checked and installed (scripts/package.sh --test), a ThreadSanitizer build
# running the tests labelled "threads", a compile of the libFuzzer targets with clang, and the
# Windows program cross-built with its tests run under Wine (scripts/build-windows.sh). Exits
# non-zero on the first failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${CORVALT_JOBS:-2}"

bash "$root/scripts/install-deps.sh"

run_suite() {
  local dir="$1"; shift
  echo "== $dir: configure and build"
  # The tests in any case: scripts/run.sh may have left "build" configured without them.
  cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALT_TESTS=ON "$@"
  cmake --build "$root/$dir" -j"$jobs"
  echo "== $dir: tests"
  ctest --test-dir "$root/$dir" --output-on-failure -j"$jobs"
}

run_suite build
# The .deb and the portable archive from that build: lintian, then installed, used by a normal user
# and removed again on this machine.
bash "$root/scripts/package.sh" --test
# Leaks are real faults here too; halt_on_error keeps a report from scrolling past unnoticed.
ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  run_suite build-asan -DCORVALT_SANITIZE=address,undefined -DCORVALT_BENCH=OFF

# ThreadSanitizer over the tests that involve threads (CTest label "threads"; the whole suite under
# it would not fit CI's time). Debian's Qt is not instrumented: its own accesses are ignored and our
# hand-offs through posted calls carry __tsan_release/__tsan_acquire in the code.
echo "== build-tsan: configure and build"
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALT_SANITIZE=thread -DCORVALT_BENCH=OFF
cmake --build "$root/build-tsan" -j"$jobs"
echo "== build-tsan: tests labelled threads"
TSAN_OPTIONS="ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1" \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j"$jobs" -L threads

echo "== build-fuzz: libFuzzer targets (built, not run: fuzzing is done by hand)"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVALT_FUZZ=ON -DCORVALT_BENCH=OFF
cmake --build "$root/build-fuzz" --target fuzz_jet_reader fuzz_jet_writer fuzz_saved_settings fuzz_ini -j"$jobs"

# The Windows program: cross-built with mingw-w64, its tests run under Wine; the 32-bit one is
# built only (these machines run no 32-bit programs).
# Signed with a certificate made for this run alone, and the signatures checked.
signing="$(mktemp -d)"
trap 'rm -rf "$signing"' EXIT
openssl req -x509 -newkey rsa:3072 -nodes -days 2 -subj "/CN=Corvalt test signing" \
  -addext extendedKeyUsage=codeSigning -keyout "$signing/key.pem" -out "$signing/cert.pem" 2>/dev/null
CORVALT_SIGN_CERT="$signing/cert.pem" CORVALT_SIGN_KEY="$signing/key.pem" \
  bash "$root/scripts/build-windows.sh" x86_64 --test
bash "$root/scripts/build-windows.sh" i686

echo "== all suites passed"
