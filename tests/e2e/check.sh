#!/usr/bin/env bash
# check.sh SKYMAP SCRIPT EXPECTED: runs the session and compares its stdout line by line.
set -u
skymap=$1 script=$2 expected=$3
actual=$(mktemp)
data=$(mktemp -d)
trap 'rm -rf "$actual" "$data"' EXIT
SKYMAP_DATA_DIR="$data" "$skymap" run "$script" >"$actual"
rc=$?
if [ $rc -ne 0 ]; then
  echo "skymap run exited with $rc" >&2
  exit 1
fi
if ! diff -u "$expected" "$actual"; then
  echo "output of $(basename "$script") differs from $(basename "$expected")" >&2
  exit 1
fi
