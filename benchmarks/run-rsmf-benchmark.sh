#!/usr/bin/env bash
# Times writing the RSMF files of a large conversation beside its reference in
# the same run.
#   benchmarks/run-rsmf-benchmark.sh [FOLDER]
# FOLDER defaults to build/bench-data/rsmf, generated when it has no chat.db:
# RSMF_MESSAGES messages (100,000) with RSMF_PHOTOS photos of 12 megapixels (2,000,
# some 6 GB) spread among them.
#   rsmf       quorvel-bench rsmf: the attachments' fates planned and the
#              .rsmf files written (zip, base64 wrapper, parts of 200 MB)
#   reference  zip -0 of the same photo files plus the manifest the RSMF
#              files hold (all parts' events in one manifest)
# target: rsmf <= 3.0x reference. Each figure is the fastest of $REPEAT runs.
set -euo pipefail
cd "$(dirname "$0")/.."

REPEAT=${REPEAT:-3}
RSMF_MESSAGES=${RSMF_MESSAGES:-100000}
RSMF_PHOTOS=${RSMF_PHOTOS:-2000}
folder=${1:-build/bench-data/rsmf}

# zip is the reference; python3 takes the manifests out of the RSMF files.
source benchmarks/tools.sh
install_missing zip=zip python3=python3

cmake --preset release >/dev/null
cmake --build --preset release -j "${JOBS:-4}" --target quorvel-bench make-photo-folder >&2
bin=build/release/benchmarks

if [[ ! -f $folder/chat.db ]]; then
  echo "Generating $folder ($RSMF_MESSAGES messages, $RSMF_PHOTOS photos)..." >&2
  "$bin/make-photo-folder" "$folder" --photos "$RSMF_PHOTOS" --messages "$RSMF_MESSAGES" >&2
fi

scratch=$(mktemp -d "$(dirname "$folder")/rsmf-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
find "$folder/Attachments" -type f | sort >"$scratch/files"
xargs -a "$scratch/files" -d '\n' cat >/dev/null  # warm the page cache for both sides

rsmf_out=$("$bin/quorvel-bench" rsmf "$folder" --repeat "$REPEAT" --out "$scratch/rsmf")
rsmf_seconds=$(sed -n 's/.*seconds=\([^ ]*\).*/\1/p' <<<"$rsmf_out")

# The events of every part in one manifest, as the reference's zip holds it.
# (The base64 block is cut out by hand: the email package takes minutes to
# decode hundreds of megabytes.)
/usr/bin/python3 - "$scratch/rsmf" "$scratch/rsmf_manifest.json" <<'PY'
import base64, io, json, pathlib, sys, zipfile
merged = None
for path in sorted(pathlib.Path(sys.argv[1]).glob("*.rsmf")):
    raw = path.read_bytes()
    start = raw.index(b'filename="rsmf.zip"\r\n\r\n') + len(b'filename="rsmf.zip"\r\n\r\n')
    end = raw.index(b"\r\n--", start)
    manifest = json.loads(zipfile.ZipFile(io.BytesIO(base64.b64decode(raw[start:end]))).read("rsmf_manifest.json"))
    if merged is None:
        merged = manifest
    else:
        merged["events"] += manifest["events"]
pathlib.Path(sys.argv[2]).write_text(json.dumps(merged, ensure_ascii=False), encoding="utf-8")
PY
echo "$scratch/rsmf_manifest.json" >>"$scratch/files"

now() { date +%s.%N; }
best=""
for ((i = 0; i < REPEAT; i++)); do
  rm -f "$scratch/reference.zip"
  start=$(now)
  zip -0 -q -j "$scratch/reference.zip" -@ <"$scratch/files"
  end=$(now)
  t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
  if [[ -z $best ]] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
done

printf 'rsmf       %8.2f s  (%s)\n' "$rsmf_seconds" "$rsmf_out"
printf 'zip -0     %8.2f s  (%s bytes)\n' "$best" "$(stat -c %s "$scratch/reference.zip")"
printf 'ratio      %8.2fx  (target <= 3.0x)\n' "$(awk -v a="$rsmf_seconds" -v b="$best" 'BEGIN { print a / b }')"
