# Sourced by the benchmark scripts.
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
