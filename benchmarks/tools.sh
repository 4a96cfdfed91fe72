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
