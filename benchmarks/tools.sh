# Sourced by the benchmark scripts.

# A command that fails inside $(...) fails the assignment that takes its
# output too, so that a failed run is never timed as a finished one.
shopt -s inherit_errexit
# install_missing [COMMAND=PACKAGE]...: installs, through apt-get, the Debian
# package of each command that is not on the PATH (GNU time is /usr/bin/time,
# which the shell's own `time` keyword hides from `command -v`).
install_missing() {
  local need=() pair tool
  for pair in "$@"; do
    tool=${pair%%=*}
    if [[ $tool == time ]]; then
      [[ -x /usr/bin/time ]] || need+=("${pair#*=}")
    elif ! command -v "$tool" >/dev/null; then
      need+=("${pair#*=}")
    fi
  done
  ((${#need[@]})) || return 0
  local sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >&2
}

# timed OUT CMD...: runs CMD, appends "seconds peak_kib" to OUT (the peak of
# the largest process CMD runs). Needs $scratch, a folder of the caller's.
timed() {
  local out=$1
  shift
  /usr/bin/time -f '%e %M' -o "$scratch/time" "$@" >/dev/null
  cat "$scratch/time" >>"$out"
}

# median: the median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# ensure_large_folder FOLDER: generates the million-message folder at FOLDER
# with the release build's make-large-folder unless it has a chat.db.
ensure_large_folder() {
  [[ -f $1/chat.db ]] && return 0
  echo "Generating $1 (about a million messages)..." >&2
  build/release/benchmarks/make-large-folder "$1" >&2
}
