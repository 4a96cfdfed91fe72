#!/usr/bin/env bash
# Times a full export of a conversation with gigabytes of attachments beside
# its reference in the same run, and checks that peak memory does not follow
# the attachment bytes.
#   benchmarks/run-export-benchmark.sh [FOLDER]
# FOLDER defaults to build/bench-data/attachments, generated (about 2 GB of
# attachments, TOTAL_MB) when it has no chat.db; a second folder of SMALL_MB
# (512) is generated beside it for the memory comparison. CONVERSATION names
# the conversation to export (the generator's is +12025550143).
#   export     quorvel-cli export (PDF, copies, CSV, SHA-256 report)
#   reference  cp -r of the same Attachments tree + sha256sum of the copies
#   (also shown: the same with openssl dgst -sha256, whose digest code the
#   export uses; Debian's sha256sum has no SHA extensions and is far slower)
# target: export <= 1.3x reference. Each figure is the fastest of $REPEAT runs.
# The page cache is dropped before every run when this runs as root; otherwise
# each case runs once untimed to warm the cache and the figures say so.
set -euo pipefail
cd "$(dirname "$0")/.."

REPEAT=${REPEAT:-3}
TOTAL_MB=${TOTAL_MB:-2048}
SMALL_MB=${SMALL_MB:-512}
CONVERSATION=${CONVERSATION:-+12025550143}
folder=${1:-build/bench-data/attachments}
small=build/bench-data/attachments-${SMALL_MB}

# GNU time gives the peak memory; openssl the second reference.
source benchmarks/tools.sh
install_missing time=time openssl=openssl

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-4}" --target quorvel-cli make-attachment-folder >&2
cli=build/release/cli/quorvel-cli
generator=build/release/benchmarks/make-attachment-folder

generate() {  # generate FOLDER MB: writes the folder unless it has a chat.db
  if [[ ! -f $1/chat.db ]]; then
    echo "Generating $1 ($2 MB of attachments)..." >&2
    "$generator" "$1" --total-mb "$2" >&2
  fi
}
generate "$folder" "$TOTAL_MB"
generate "$small" "$SMALL_MB"

scratch=$(mktemp -d "$(dirname "$folder")/export-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cold=0
if [[ $(id -u) -eq 0 ]] && sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then cold=1; fi
# Before every run: the previous output gone and written back, then (when
# permitted) every cached page dropped, so each run reads its input from disk.
prepare() {
  rm -rf "$scratch/out"
  mkdir "$scratch/out"
  sync
  if ((cold)); then echo 3 >/proc/sys/vm/drop_caches; fi
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# One run of each case; prints the wall seconds (and for export the peak RSS
# in KiB after them).
run_export() {  # run_export FOLDER
  prepare
  local start end
  start=$(now)
  /usr/bin/time -f %M -o "$scratch/rss" "$cli" export --folder "$1" --conversation "$CONVERSATION" \
    --into "$scratch/out" --name Export >"$scratch/summary.json"
  end=$(now)
  echo "$(elapsed "$start" "$end") $(cat "$scratch/rss")"
}
run_reference() {  # run_reference FOLDER [HASHER...]
  local source=$1 start end
  shift
  prepare
  start=$(now)
  cp -r "$source/Attachments" "$scratch/out/attachments"
  find "$scratch/out/attachments" -type f -print0 | xargs -0 "${@:-sha256sum}" >/dev/null
  end=$(now)
  echo "$(elapsed "$start" "$end")"
}
run_render() {  # run_render FOLDER: the PDF alone, to show what the export spends on it
  prepare
  local start end
  start=$(now)
  "$cli" render --folder "$1" --conversation "$CONVERSATION" --out "$scratch/out/render.pdf" >/dev/null
  end=$(now)
  echo "$(elapsed "$start" "$end")"
}

# measure FOLDER: sets best_export, best_reference, best_openssl, best_render,
# peak_rss (the largest of the export runs). Runs alternate so drift hits all
# cases alike.
measure() {
  best_export="" best_reference="" best_openssl="" best_render="" peak_rss=0
  if ((!cold)); then run_export "$1" >/dev/null; run_reference "$1" >/dev/null; fi
  local i out t rss
  for ((i = 0; i < REPEAT; i++)); do
    out=$(run_export "$1")
    t=${out% *} rss=${out#* }
    [[ -z $best_export ]] || smaller "$t" "$best_export" && best_export=$t
    ((rss > peak_rss)) && peak_rss=$rss
    t=$(run_reference "$1")
    [[ -z $best_reference ]] || smaller "$t" "$best_reference" && best_reference=$t
    t=$(run_reference "$1" openssl dgst -sha256)
    [[ -z $best_openssl ]] || smaller "$t" "$best_openssl" && best_openssl=$t
    t=$(run_render "$1")
    [[ -z $best_render ]] || smaller "$t" "$best_render" && best_render=$t
  done
  # The last export must have copied every file and reported each one.
  local files copied
  files=$(find "$1/Attachments" -type f | wc -l)
  run_export "$1" >/dev/null
  copied=$(sed -n 's/.*"copiedAttachments": \([0-9]*\).*/\1/p' "$scratch/summary.json")
  if [[ $copied != "$files" ]]; then
    echo "export of $1 copied $copied of $files attachment files" >&2
    exit 1
  fi
  check_report "$scratch/out/Export"
}

# check_report EXPORT: every line of verification.txt's list matches the
# file's size and what sha256sum says.
check_report() {
  local hash size name
  (
    cd "$1"
    sed -n '/^SHA-256  /,$p' verification.txt | tail -n +2 |
      while IFS= read -r line; do
        hash=${line:0:64}
        line=${line:66}
        size=${line%% *}
        name=${line#"$size"}
        name=${name#"${name%%[! ]*}"}
        [[ $(stat -c %s "$name") == "$size" ]] || { echo "size of $name differs from the report" >&2; exit 1; }
        printf '%s  %s\n' "$hash" "$name"
      done | sha256sum --check --quiet --strict
  ) || { echo "verification.txt of $1 does not match its files" >&2; exit 1; }
}

describe() {  # describe FOLDER
  printf '%s: %s attachment files, %s MB' "$1" "$(find "$1/Attachments" -type f | wc -l)" \
    "$(du -sm --apparent-size "$1/Attachments" | cut -f1)"
}

measure "$small"
small_export=$best_export small_reference=$best_reference small_openssl=$best_openssl
small_render=$best_render small_rss=$peak_rss
measure "$folder"

echo
if ((cold)); then
  echo "Cold cache: page cache dropped before every run; fastest of $REPEAT runs."
else
  echo "Warm cache (dropping the page cache was not permitted): each case ran once to warm; fastest of $REPEAT runs."
fi
row() { printf '%-36s %9s %9s %6s %9s %6s %7s %9s %9s\n' "$@"; }
row folder export_s cp+sha_s ratio cp+ossl_s ratio target rss_MiB render_s
row "$folder" "$best_export" "$best_reference" "$(ratio "$best_export" "$best_reference")" \
  "$best_openssl" "$(ratio "$best_export" "$best_openssl")" 1.3 "$((peak_rss / 1024))" "$best_render"
row "$small" "$small_export" "$small_reference" "$(ratio "$small_export" "$small_reference")" \
  "$small_openssl" "$(ratio "$small_export" "$small_openssl")" 1.3 "$((small_rss / 1024))" "$small_render"
echo
describe "$folder"; echo
describe "$small"; echo
echo "export_s: quorvel-cli export (PDF, copies, messages.csv, verification.txt with every SHA-256)"
echo "cp+sha_s: cp -r of the Attachments tree + sha256sum of the copies (the target's reference)"
echo "cp+ossl_s: the same with openssl dgst -sha256, the digest code the export uses"
echo "rss_MiB: peak resident memory of the export; render_s: quorvel-cli render of the same PDF alone"
growth=$(awk -v a="$peak_rss" -v b="$small_rss" 'BEGIN { printf "%+.1f", (a - b) / 1024 }')
if awk -v a="$peak_rss" -v b="$small_rss" 'BEGIN { exit !(a <= b * 1.10 + 8192) }'; then
  echo "Peak memory does not follow the attachment bytes: $growth MiB from the small folder to the large one."
else
  echo "Peak memory GROWS with the attachment bytes: $growth MiB from the small folder to the large one." >&2
  exit 1
fi
