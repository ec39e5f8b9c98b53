#!/usr/bin/env bash
# check_examples.sh SKYMAP SOURCE_DIR: runs every example printed in README.md, the folder
# READMEs and docs/*.md, exactly as printed, and fails if any of them fails.
#   ```sh blocks: each line is a shell command, run with `skymap` on PATH from a scratch folder
#     that sees the repository's examples/, docs/, assets/ and tests/; it must exit 0.
#     `skymap desktop` lines run under the X server this script is given and may also be stopped
#     after a while (they run until the window closes). Lines starting with scripts/ are the
#     README's own two commands (set up, build, test): they are not run from inside the tests.
#   ```skym blocks: a script for `skymap run`; it must exit 0 and print something.
set -u
skymap=$1 src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/repo"
ln -s "$skymap" "$scratch/bin/skymap"
for d in examples docs assets tests; do ln -s "$src/$d" "$scratch/repo/$d"; done
export PATH="$scratch/bin:$PATH" SKYMAP_DATA_DIR="$scratch/data"

files=("$src/README.md")
while IFS= read -r f; do files+=("$f"); done < <(cd "$src" && find . -name README.md -not -path './build*' \
  -not -path './.git/*' -not -path './README.md' | sort | sed "s|^\./|$src/|")
for f in "$src"/docs/*.md; do files+=("$f"); done

failures=0 ran=0
fail() { echo "FAIL ${1#$src/}:$2: $3" >&2; failures=$((failures + 1)); }

run_line() {  # file line-number command
  local out rc
  ran=$((ran + 1))
  if [[ $3 == *"skymap desktop"* ]]; then
    out=$(cd "$scratch/repo" && timeout 20 bash -c "$3" </dev/null 2>&1); rc=$?
    [ $rc -eq 124 ] && rc=0  # still running when stopped: the window was up
  else
    out=$(cd "$scratch/repo" && timeout 300 bash -c "$3" </dev/null 2>&1); rc=$?
  fi
  [ $rc -eq 0 ] || fail "$1" "$2" "exit $rc: $3"$'\n'"$out"
}

run_script() {  # file line-number script-text
  local script="$scratch/repo/example-$ran.skym" out rc
  ran=$((ran + 1))
  printf '%s\n' "$3" >"$script"
  out=$(cd "$scratch/repo" && timeout 300 skymap run "$script" 2>&1 >"$script.out"); rc=$?
  if [ $rc -ne 0 ]; then fail "$1" "$2" "skymap run exited $rc"$'\n'"$out"
  elif [ ! -s "$script.out" ]; then fail "$1" "$2" "the script printed nothing"
  fi
}

for f in "${files[@]}"; do
  kind="" start=0 n=0 body=""
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    if [ -z "$kind" ]; then
      case $line in
        '```sh') kind=sh ;;
        '```skym') kind=skym start=$n body="" ;;
      esac
      continue
    fi
    if [ "$line" = '```' ]; then
      [ "$kind" = skym ] && run_script "$f" "$start" "$body"
      kind=""
      continue
    fi
    if [ "$kind" = sh ]; then
      case $line in '' | '#'* | scripts/*) continue ;; esac
      run_line "$f" "$n" "$line"
    else
      body+="$line"$'\n'
    fi
  done <"$f"
done
# apps/skymap/README.md lists every option of every command.
while read -r cmd _; do
  for opt in $(skymap "$cmd" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$opt\b" "$src/apps/skymap/README.md" || fail "$src/apps/skymap/README.md" 0 "skymap $cmd $opt is not listed"
  done
done < <(skymap --help | sed -n 's/^  \([a-z]\+\) .*/\1/p')

echo "$ran examples run, $failures failed"
[ $failures -eq 0 ] && [ $ran -gt 0 ]
