#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (libFuzzer + ASan + UBSan over the whole module) and runs
# each for a bounded time over its corpus. New inputs go to a scratch folder in the build, so the
# committed corpora stay as they are; a crash, hang or runaway allocation fails the run and leaves
# its input (crash-*, timeout-*, oom-*) in the build folder.
# Usage: tests/fuzz/run.sh [SECONDS_PER_TARGET] [BUILD_DIR] [TARGET...]   (default: 60, build/fuzz, all)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
out="${2:-$root/build/fuzz}"
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_loadcsv fuzz_host fuzz_input fuzz_web fuzz_script fuzz_jsonlines fuzz_server)

# clang 14 cannot emit the indirect-call type check (function) for coroutines; the rest of UBSan runs.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Warnings are the main (gcc) build's gate; clang's own do not fail this one.
CI= CC=clang CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKYMAP_FUZZ=ON -DSKYMAP_BUILD_TESTS=OFF -DSKYMAP_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$out" --target "${targets[@]}"

export LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for t in "${targets[@]}"; do
  corpus="$here/corpus-${t#fuzz_}"
  [ "$t" = fuzz_loadcsv ] && corpus="$here/corpus"
  mkdir -p "$out/runs/$t"
  echo "== $t: ${seconds} s"
  # Each target is killed if one input takes over 20 s or the process grows past 2 GB.
  if ! (cd "$out/runs" && "../$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
        -max_len=65536 -print_final_stats=1 "$out/runs/$t" "$corpus" >"$out/runs/$t.log" 2>&1); then
    tail -n 80 "$out/runs/$t.log"
    echo "fuzz: $t failed; the input is in $out/runs" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$out/runs/$t.log" || true
done
