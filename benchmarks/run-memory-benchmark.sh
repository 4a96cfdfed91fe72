#!/usr/bin/env bash
# Peak memory and wall time of the transcript through the command-line tool: a
# long export and a 10,000-message render, each run under /usr/bin/time -v,
# with the resident memory sampled every 0.5 s and tagged with the stage the
# files on disk show (drawing: cairo's temporary file grows; finishing: the
# finished file grows; after: the PDF is in the export folder).
#   benchmarks/run-memory-benchmark.sh [FOLDER]
# FOLDER defaults to build/bench-data/Messages, generated (about a million
# messages) when it has no chat.db; it is only read. EXPORT_CONVERSATION
# (+12025550100, 118,676 messages there) is exported, RENDER_CONVERSATION
# (+12015550011, 10,000 messages) rendered. BEFORE names another quorvel-cli
# (an older build) to run in alternation with this one; each figure is the
# median of $REPEAT runs. SAMPLES keeps the RSS samples (a folder).
# Targets (the streamed transcript):
#   peak at most 200 MiB for a 100,000-message text conversation,
#   at most 250 MiB for the 148,421-message export,
#   at most 400 MiB for a conversation with 3,000 photos,
#   with wall time no worse than before.
# The archival form and structure tags are on, as the tool's defaults are.
set -euo pipefail
cd "$(dirname "$0")/.."

REPEAT=${REPEAT:-3}
EXPORT_CONVERSATION=${EXPORT_CONVERSATION:-+12025550100}
RENDER_CONVERSATION=${RENDER_CONVERSATION:-+12015550011}
folder=${1:-build/bench-data/Messages}

source benchmarks/tools.sh
install_missing time=time

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-4}" --target quorvel-cli make-large-folder >&2
after=build/release/cli/quorvel-cli
ensure_large_folder "$folder"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/memory-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
samples=${SAMPLES:-$scratch/samples}
mkdir -p "$samples"

# The stage the files in OUT show. The render works through temporary files
# named a dot, the PDF's name, a dot and six letters: first the finished file
# (empty until the finishing pass writes it), then cairo's output, made when
# drawing starts; the export renames the finished one into its folder.
stage_of() {  # stage_of OUT
  local all nonempty
  all=$(find "$1" -maxdepth 1 -name '.*.pdf.*' 2>/dev/null | wc -l || true)
  nonempty=$(find "$1" -maxdepth 1 -name '.*.pdf.*' -size +0 2>/dev/null | wc -l || true)
  if [[ -n $(find "$1" -mindepth 1 -name '*.pdf' -not -name '.*' 2>/dev/null) ]]; then
    echo after-render
  elif ((nonempty >= 2)); then
    echo finishing-write
  elif ((all >= 2)); then
    echo drawing-or-finishing-read
  else
    echo load-or-layout
  fi
}

# sample PID OUT LOG: VmRSS of PID in MiB every 0.5 s, with its stage and
# its anonymous part (RssAnon: what the process holds itself, without the
# clean file pages of the memory-mapped snapshot and PDF, which the kernel
# may drop and which /usr/bin/time counts).
sample() {
  local start rss
  start=$(date +%s.%N)
  while [[ -r /proc/$1/status ]]; do
    rss=$(awk '/^VmRSS/ { r = int($2 / 1024) } /^RssAnon/ { a = int($2 / 1024) } END { if (r != "") print r, a }' \
      "/proc/$1/status" 2>/dev/null || true)
    [[ -n $rss ]] && printf '%s %s %s\n' "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')" \
      "${rss% *}" "$(stage_of "$2") anon=${rss#* }" >>"$3"
    sleep 0.5
  done
}

# run CLI KIND LABEL N: one run; prints "wall_s peak_MiB".
run() {
  local cli=$1 kind=$2 label=$3 n=$4 out=$scratch/out log
  rm -rf "$out" && mkdir "$out"
  log=$samples/$label-$kind-$n.txt
  : >"$log"
  if [[ $kind == export ]]; then
    /usr/bin/time -v -o "$scratch/time" "$cli" export --folder "$folder" --conversation "$EXPORT_CONVERSATION" \
      --into "$out" --name Export >/dev/null &
  else
    TMPDIR=$out /usr/bin/time -v -o "$scratch/time" "$cli" render --folder "$folder" --conversation "$RENDER_CONVERSATION" \
      --out "$out/render.pdf" >/dev/null &
  fi
  local timer=$! child=""
  while [[ -z $child ]] && kill -0 "$timer" 2>/dev/null; do
    child=$(pgrep -P "$timer" || true)
    [[ -z $child ]] && sleep 0.05
  done
  [[ -n $child ]] && sample "$child" "$out" "$log" &
  local sampler=$!
  wait "$timer"
  wait "$sampler" 2>/dev/null || true
  local wall peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$scratch/time")
  peak=$(awk -F': ' '/Maximum resident set size/ { print int($2 / 1024) }' "$scratch/time")
  echo "$wall $peak"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A walls peaks
clis=(after)
[[ -n ${BEFORE:-} ]] && clis=(before after)
for kind in render export; do
  for ((n = 1; n <= REPEAT; n++)); do
    for label in "${clis[@]}"; do
      cli=$after
      [[ $label == before ]] && cli=$BEFORE
      read -r wall peak < <(run "$cli" "$kind" "$label" "$n")
      walls[$label-$kind]+="$wall "
      peaks[$label-$kind]+="$peak "
      echo "$label $kind run $n: ${wall} s, peak ${peak} MiB" >&2
    done
  done
done

echo
printf '%-8s %-7s %10s %10s   %s\n' build case wall_s peak_MiB "runs (wall s / peak MiB)"
for kind in render export; do
  for label in "${clis[@]}"; do
    printf '%-8s %-7s %10s %10s   %s / %s\n' "$label" "$kind" \
      "$(tr ' ' '\n' <<<"${walls[$label-$kind]}" | grep . | median)" \
      "$(tr ' ' '\n' <<<"${peaks[$label-$kind]}" | grep . | median)" "${walls[$label-$kind]}" "${peaks[$label-$kind]}"
  done
done
echo
echo "export: $EXPORT_CONVERSATION; render: $RENDER_CONVERSATION; medians of $REPEAT runs, alternating builds."
echo "Where the peak was, per run (stage at the largest sample):"
for log in "$samples"/*.txt; do
  [[ -s $log ]] && printf '  %s: %s; anonymous peak %s MiB\n' "$(basename "$log" .txt)" \
    "$(sort -k2,2n "$log" | tail -1 | awk '{ print $2 " MiB at " $1 " s, " $3 }')" \
    "$(sed 's/.*anon=//' "$log" | sort -n | tail -1)"
done
