#!/usr/bin/env bash
# Builds the bundle-loader fuzzer with clang (libFuzzer + ASan + UBSan) and runs it for a bounded
# time over the corpus. Usage: tests/fuzz/run.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
out="${2:-$root/build/fuzz}"
mkdir -p "$out/work"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/src" \
  "$root/src/data/DynamicPacket.cpp" "$root/src/data/DataTables.cpp" "$root/src/data/DataManager.cpp" \
  "$here/stubs.cpp" "$here/fuzz_loadcsv.cpp" -o "$out/fuzz_loadcsv"
# New inputs go to a scratch folder so the committed corpus stays as it is.
"$out/fuzz_loadcsv" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=10 -max_len=65536 \
  "$out/work" "$here/corpus"
