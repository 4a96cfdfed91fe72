#!/usr/bin/env bash
# Peak memory and wall time of the transcript through the command-line tool: a
# long export and a 10,000-message render, then the render and the export of
# a conversation of 3,000 photos, each run under /usr/bin/time -v, with the
# resident and the anonymous memory sampled every 0.1 s and tagged with the
# stage the files on disk show (drawing: cairo's temporary file grows;
# finishing: the finished file grows; after: the PDF is in place).
#   benchmarks/run-memory-benchmark.sh [FOLDER]
# FOLDER defaults to build/bench-data/Messages, generated (about a million
# messages) when it has no chat.db; it is only read. EXPORT_CONVERSATION
# (+12025550100, 118,676 messages there; 148,837 in a folder made with
# `make-large-folder FOLDER --messages 1250700`) is exported, RENDER_CONVERSATION
# (+12015550011, 10,000 messages) rendered. PHOTOS (default 3000; 0 leaves
# the photo runs out) photos of 12 megapixels, JPEG, are in
# build/bench-data/photos-jpeg-PHOTOS, generated when missing (some 4 MB a
# photo; each export copies them all into a scratch folder under TMPDIR).
# BEFORE names another quorvel-cli (an older build) to run in alternation with
# this one; each figure is the median of $REPEAT runs. SAMPLES keeps the
# samples (a folder): seconds, resident MiB, anonymous MiB, stage.
# Targets (the streamed transcript):
#   peak at most 200 MiB for a 100,000-message text conversation,
#   at most 250 MiB for the 148,421-message export,
#   at most 400 MiB for a conversation with 3,000 photos,
#   with wall time no worse than before.
# The archival form and structure tags are on, as the tool's defaults are.
set -euo pipefail
cd "$(dirname "$0")/.."

REPEAT=${REPEAT:-3}
PHOTOS=${PHOTOS:-3000}
EXPORT_CONVERSATION=${EXPORT_CONVERSATION:-+12025550100}
RENDER_CONVERSATION=${RENDER_CONVERSATION:-+12015550011}
folder=${1:-build/bench-data/Messages}

source benchmarks/tools.sh
install_missing time=time

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-4}" --target quorvel-cli make-large-folder make-photo-folder >&2
after=build/release/cli/quorvel-cli
ensure_large_folder "$folder"
photos=build/bench-data/photos-jpeg-$PHOTOS
photo_conversation=+12025550143
if [[ $PHOTOS != 0 && ! -f $photos/chat.db ]]; then
  echo "Generating $photos ($PHOTOS photos)..." >&2
  build/release/benchmarks/make-photo-folder "$photos" --photos "$PHOTOS" --format jpeg >&2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/memory-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
samples=${SAMPLES:-$scratch/samples}
mkdir -p "$samples"

# The stage the files in OUT show. The render works through temporary files
# named a dot, the PDF's name, a dot and six letters: first the finished file
# (empty until the finishing pass writes it), then cairo's output, made when
# drawing starts; both rename the finished one into place. (A render that
# divides its PDF reads the finished one back alone, and writes the parts.)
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
  elif ((nonempty == 1)); then
    echo finished-not-yet-filed
  else
    echo load-or-layout
  fi
}

# sample PID OUT LOG: VmRSS and RssAnon of PID in MiB every 0.1 s, with the
# stage.
sample() {
  local start memory
  start=$(date +%s.%N)
  while [[ -r /proc/$1/status ]]; do
    memory=$(awk '/^VmRSS/ { r = int($2 / 1024) } /^RssAnon/ { a = int($2 / 1024) } END { if (r != "") print r, a }' \
      "/proc/$1/status" 2>/dev/null || true)
    [[ -n $memory ]] && printf '%s %s %s\n' "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')" \
      "$memory" "$(stage_of "$2")" >>"$3"
    sleep 0.1
  done
}

# run CLI KIND LABEL N: one run; prints "wall_s peak_MiB".
run() {
  local cli=$1 kind=$2 label=$3 n=$4 out=$scratch/out log
  rm -rf "$out" && mkdir "$out"
  log=$samples/$label-$kind-$n.txt
  : >"$log"
  if [[ $kind == export || $kind == photo-export ]]; then
    local source=$folder conversation=$EXPORT_CONVERSATION
    [[ $kind == photo-export ]] && source=$photos conversation=$photo_conversation
    /usr/bin/time -v -o "$scratch/time" "$cli" export --folder "$source" --conversation "$conversation" \
      --into "$out" --name Export >/dev/null &
  else
    local source=$folder conversation=$RENDER_CONVERSATION
    [[ $kind == photo-render ]] && source=$photos conversation=$photo_conversation
    TMPDIR=$out /usr/bin/time -v -o "$scratch/time" "$cli" render --folder "$source" --conversation "$conversation" \
      --out "$out/render.pdf" >/dev/null &
  fi
  local timer=$! child=""
  while [[ -z $child ]] && kill -0 "$timer" 2>/dev/null; do
    child=$(pgrep -P "$timer" || true)
    [[ -z $child ]] && sleep 0.05
  done
  [[ -n $child ]] && sample "$child" "$out" "$log" &
  local sampler=$! status=0
  wait "$timer" || status=$?
  wait "$sampler" 2>/dev/null || true
  if ((status != 0)); then
    echo "run-memory-benchmark: $label $kind run $n failed with status $status" >&2
    return "$status"
  fi
  rm -rf "$out"
  local wall peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$scratch/time")
  peak=$(awk -F': ' '/Maximum resident set size/ { print int($2 / 1024) }' "$scratch/time")
  echo "$wall $peak"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A walls peaks
clis=(after)
[[ -n ${BEFORE:-} ]] && clis=(before after)
kinds=(render export)
[[ $PHOTOS != 0 ]] && kinds+=(photo-render photo-export)
for kind in "${kinds[@]}"; do
  for ((n = 1; n <= REPEAT; n++)); do
    for label in "${clis[@]}"; do
      cli=$after
      [[ $label == before ]] && cli=$BEFORE
      # A failed run stops the benchmark rather than giving a figure.
      result=$(run "$cli" "$kind" "$label" "$n")
      read -r wall peak <<<"$result"
      walls[$label-$kind]+="$wall "
      peaks[$label-$kind]+="$peak "
      echo "$label $kind run $n: ${wall} s, peak ${peak} MiB" >&2
    done
  done
done

echo
printf '%-8s %-7s %10s %10s   %s\n' build case wall_s peak_MiB "runs (wall s / peak MiB)"
for kind in "${kinds[@]}"; do
  for label in "${clis[@]}"; do
    printf '%-8s %-7s %10s %10s   %s / %s\n' "$label" "$kind" \
      "$(tr ' ' '\n' <<<"${walls[$label-$kind]}" | grep . | median)" \
      "$(tr ' ' '\n' <<<"${peaks[$label-$kind]}" | grep . | median)" "${walls[$label-$kind]}" "${peaks[$label-$kind]}"
  done
done
echo
echo "export: $EXPORT_CONVERSATION; render: $RENDER_CONVERSATION; photo-*: $PHOTOS photos;" \
  "medians of $REPEAT runs, alternating builds."
echo "Where the peak was, per run (stage at the largest sample), and the peak anonymous memory of each stage:"
for log in "$samples"/*.txt; do
  [[ -s $log ]] || continue
  printf '  %s: %s\n' "$(basename "$log" .txt)" "$(sort -k2,2n "$log" | tail -1 | awk '{ print $2 " MiB at " $1 " s, " $4 }')"
  awk '{ if ($3 > peak[$4]) peak[$4] = $3 } END { for (s in peak) printf "      anonymous %5d MiB  %s\n", peak[s], s }' "$log" | sort -k3
done
