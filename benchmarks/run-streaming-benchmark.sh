#!/usr/bin/env bash
# Peak memory and wall time of quorvel-cli render on long conversations of the
# million-message folder, and of a conversation of photos with its pictures
# kept from the measuring pass or decoded again for drawing.
#   benchmarks/run-streaming-benchmark.sh [FOLDER]
# FOLDER defaults to build/bench-data/Messages (made by run-benchmarks.sh).
#   long   render of +12025550100 (118,676 messages)
#          target: peak <= 200 MiB for 100,000 text messages, <= 250 MiB for a
#          148,421-message export; time no worse than before
#   10k    render of +12015550011 (10,000 messages)
#          target: <= 2.2 s wall on 8 cores (3.27 s in the reference run)
#   photos render-batching of STREAM_PHOTOS photos (default 3000; 0 leaves it
#          out), thumbnails kept against decoded twice
#          target: peak <= 400 MiB for 3,000 photos, time no worse than before
# RUNS (default 3) interleaved runs per side; each figure is the median.
# BEFORE=path of another quorvel-cli runs interleaved with this one.
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS=${RUNS:-3}
PHOTOS=${STREAM_PHOTOS:-3000}
folder=${1:-build/bench-data/Messages}

source benchmarks/tools.sh
install_missing time=time

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-4}" --target quorvel-cli render-batching make-photo-folder >&2
cli=${CLI:-build/release/cli/quorvel-cli}
bin=build/release/benchmarks
if [[ ! -f $folder/chat.db ]]; then
  echo "No $folder/chat.db: run benchmarks/run-benchmarks.sh first" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

summary() {  # summary LABEL FILE
  printf '%-28s wall %6.2f s   peak %5.0f MiB\n' "$1" "$(awk '{ print $1 }' "$2" | median)" \
    "$(awk '{ print $2 / 1024 }' "$2" | median)"
}

for conversation in +12015550011 +12025550100; do
  : >"$scratch/after" && : >"$scratch/before"
  for ((i = 0; i < RUNS; i++)); do
    if [[ -n ${BEFORE:-} ]]; then
      timed "$scratch/before" "$BEFORE" render --folder "$folder" --conversation "$conversation" \
        --out "$scratch/before.pdf" --force
    fi
    timed "$scratch/after" "$cli" render --folder "$folder" --conversation "$conversation" \
      --out "$scratch/after.pdf" --force
  done
  [[ -n ${BEFORE:-} ]] && summary "$conversation before" "$scratch/before"
  summary "$conversation" "$scratch/after"
done

if [[ $PHOTOS != 0 ]]; then
  photos=build/bench-data/photos-jpeg-$PHOTOS
  if [[ ! -f $photos/chat.db ]]; then
    echo "Generating $photos ($PHOTOS photos)..." >&2
    "$bin/make-photo-folder" "$photos" --photos "$PHOTOS" --format jpeg >&2
  fi
  cat "$photos"/Attachments/*/* >/dev/null
  : >"$scratch/keep" && : >"$scratch/decode"
  for ((i = 0; i < RUNS; i++)); do
    timed "$scratch/keep" "$bin/render-batching" "$photos" +12025550143 keep
    timed "$scratch/decode" "$bin/render-batching" "$photos" +12025550143 decode
  done
  summary "$PHOTOS photos, kept" "$scratch/keep"
  summary "$PHOTOS photos, decoded twice" "$scratch/decode"
fi
