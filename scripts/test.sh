#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs the whole test suite; then builds the fuzz targets (clang, libFuzzer) and gives
# each a short run from its seeds. STAT3ZK_FUZZ_SMOKE=0 leaves the fuzz runs out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug "$@"
if [[ "${STAT3ZK_FUZZ_SMOKE:-1}" != "0" ]]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  ctest --preset fuzz
fi
