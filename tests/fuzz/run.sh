#!/usr/bin/env bash
# tests/fuzz/run.sh FUZZER SECONDS SEEDS [CORPUS]
# Runs a libFuzzer target for SECONDS, starting from the inputs in the
# directory SEEDS when there is one. The new inputs it finds are kept in
# CORPUS, or without one in a temporary directory removed afterwards. Findings
# are written as crash-*, leak-*, oom-* or timeout-* files into the current
# directory.
set -euo pipefail
fuzzer=$1 seconds=$2 seeds=$3 corpus=${4:-}
if [ -z "$corpus" ]; then
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/$(basename "$fuzzer")_corpus_XXXXXX")
    trap 'rm -rf "$corpus"' EXIT
fi
mkdir -p "$corpus"
inputs=("$corpus")
[ -d "$seeds" ] && inputs+=("$seeds")
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "${inputs[@]}"
