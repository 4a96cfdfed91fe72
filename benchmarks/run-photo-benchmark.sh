#!/usr/bin/env bash
# Renders a conversation of 200 photos of 12 megapixels beside its reference,
# in interleaved pairs, and prints the medians and the peak memory.
#   benchmarks/run-photo-benchmark.sh [jpeg|heic]...   (default: both)
# Folders: build/bench-data/photos-jpeg and photos-heic, generated when they
# have no chat.db (PHOTOS photos, default 200).
#   jpeg  quorvel-cli render  vs  djpeg -scale 1/4 of every photo, 8 at a time
#         (1/4 is the scale whose longer side still reaches the thumbnail's
#         900 pixels)                                     target <= 1.2x
#   heic  quorvel-cli render  vs  heif-convert of every photo, 8 at a time
#         target: peak memory <= 300 MiB, time no worse than before
# PAIRS (default 5) pairs per format; each figure is the median. BEFORE=path
# of another quorvel-cli runs as a third member of every pair, for a
# before/after comparison under the same load.
set -euo pipefail
cd "$(dirname "$0")/.."

PAIRS=${PAIRS:-5}
PHOTOS=${PHOTOS:-200}
formats=("$@")
((${#formats[@]})) || formats=(jpeg heic)

# GNU time gives the peak memory; djpeg and heif-convert are the references.
source benchmarks/tools.sh
install_missing time=time djpeg=libjpeg-turbo-progs heif-convert=libheif-examples heif-enc=libheif-examples

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-4}" --target quorvel-cli make-photo-folder >&2
cli=${CLI:-build/release/cli/quorvel-cli}
generator=build/release/benchmarks/make-photo-folder
conversation=+12025550143

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

render() {  # render OUT CLI FOLDER
  timed "$1" "$2" render --folder "$3" --conversation "$conversation" --out "$scratch/photos.pdf" --force
}
reference() {  # reference OUT FORMAT FOLDER
  if [[ $2 == jpeg ]]; then
    timed "$1" sh -c 'find "$1/Attachments" -type f -print0 | xargs -0 -P 8 -n 1 djpeg -scale 1/4 -outfile /dev/null' \
      sh "$3"
  else
    rm -rf "$scratch/converted" && mkdir "$scratch/converted"
    timed "$1" sh -c 'find "$1/Attachments" -type f -print0 |
      xargs -0 -P 8 -I{} sh -c '"'"'heif-convert -q 88 "$1" "$2/$(basename "$1").jpg" >/dev/null'"'"' sh {} "$2"' \
      sh "$3" "$scratch/converted"
  fi
}
column() { awk -v c="$1" '{ print $c }' "$2"; }

for format in "${formats[@]}"; do
  folder=build/bench-data/photos-$format
  if [[ ! -f $folder/chat.db ]]; then
    echo "Generating $folder ($PHOTOS photos)..." >&2
    "$generator" "$folder" --photos "$PHOTOS" --format "$format" >&2
  fi
  cat "$folder"/Attachments/*/* >/dev/null  # warm the page cache for every side
  : >"$scratch/after" && : >"$scratch/reference" && : >"$scratch/before" && : >"$scratch/ratios"
  for ((i = 0; i < PAIRS; i++)); do
    render "$scratch/after" "$cli" "$folder"
    reference "$scratch/reference" "$format" "$folder"
    if [[ -n ${BEFORE:-} ]]; then render "$scratch/before" "$BEFORE" "$folder"; fi
    paste -d' ' <(tail -1 "$scratch/after") <(tail -1 "$scratch/reference") | awk '{ print $1 / $3 }' >>"$scratch/ratios"
  done
  after_s=$(column 1 "$scratch/after" | median)
  after_mib=$(($(column 2 "$scratch/after" | sort -n | tail -1) / 1024))
  reference_s=$(column 1 "$scratch/reference" | median)
  printf '%s: %s photos, %s pairs\n' "$format" "$(find "$folder/Attachments" -type f | wc -l)" "$PAIRS"
  printf '  render     %6.2f s  peak %5d MiB  (median; peak of all runs)\n' "$after_s" "$after_mib"
  printf '  reference  %6.2f s  (%s)\n' "$reference_s" \
    "$([[ $format == jpeg ]] && echo 'djpeg -scale 1/4, 8 at a time' || echo 'heif-convert, 8 at a time')"
  printf '  ratio      %6.2f    (median of the pairs%s)\n' "$(median <"$scratch/ratios")" \
    "$([[ $format == jpeg ]] && echo ', target <= 1.2' || echo '; target: peak <= 300 MiB')"
  printf '  pairs      %s\n' "$(paste -d/ <(column 1 "$scratch/after") <(column 1 "$scratch/reference") | tr '\n' ' ')"
  if [[ -n ${BEFORE:-} ]]; then
    printf '  before     %6.2f s  peak %5d MiB  (%s)\n' "$(column 1 "$scratch/before" | median)" \
      $(($(column 2 "$scratch/before" | sort -n | tail -1) / 1024)) "$BEFORE"
  fi
done
