#!/usr/bin/env bash
# vuvictl's texts for people and shells: the bash completion offers the
# options and exactly the names `vuvictl --list` gives, the manual page
# renders without a warning and lists every command, a bad command line gets
# the usage and status 2, a malformed session request gets its error at once.
#   vuvictl_text_test.sh VUVICTL COMPLETION_FILE MANUAL_PAGE
set -uo pipefail
vuvictl=$1 completion=$2 manual=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# shellcheck source=/dev/null
source "$completion"
# complete WORD...: COMPREPLY for the last word, one a line, sorted.
complete_words() {
  COMP_WORDS=("$vuvictl" "$@")
  COMP_CWORD=$#
  _vuvictl
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort
}
names=$("$vuvictl" --list | sort)
[ "$(echo "$names" | wc -l)" -gt 1 ] || fail "vuvictl --list gave no names"
while IFS='|' read -r words want; do
  # shellcheck disable=SC2086
  got=$(complete_words $words | paste -sd' ')
  [ "$got" = "$want" ] || fail "completing '$words': got '$got', want '$want'"
done <<CASES
read_set|read_setting_values read_settings
install_d|install_default_device install_devices
--|--help --list --session
--s|--session
nothing_like_it|
run_op x|
CASES
got=$(complete_words "")
[ "$got" = "$names" ] || fail "completing an empty word does not give every name of --list"

"$vuvictl" >/dev/null 2>"${TMPDIR:-/tmp}/vuvictl-usage.$$"
status=$?
[ "$status" = 2 ] || fail "no arguments: status $status, want 2"
grep -q '^usage: vuvictl COMMAND' "${TMPDIR:-/tmp}/vuvictl-usage.$$" || fail "no arguments: no usage on standard error"
rm -f "${TMPDIR:-/tmp}/vuvictl-usage.$$"

# The way lintian renders manual pages; any message is a fault of the page.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$manual" 2>/dev/null)
for name in $names; do
  grep -q "^ *$name\b" <<<"$page" || fail "the manual page does not list $name"
done

# Malformed session requests never reach a command: each is answered at once,
# in order, with its id whenever the line was an object holding one.
session_data=$(mktemp -d)
mapfile -t answers < <(printf '%s\n' \
  '{"id":1,"cmd":"app_info","arg":{}}' \
  '' \
  '{"id":"b","args":{}}' \
  '{"cmd":"app_info","args":null,"id":[3]}' \
  '[{"id":4,"cmd":"app_info"}]' \
  '{"id":5,' |
  XDG_DATA_HOME="$session_data" timeout 20 "$vuvictl" --session)
rm -rf "$session_data"
# shellcheck disable=SC2016  # the backquotes are the error texts' own
want_answers=(
  '{"id":1,"error":"the request has an unknown member `arg`"}'
  '{"id":"b","error":"the request has no `cmd`"}'
  '{"id":[3],"error":"the request'"'"'s `args` must be an object"}'
  '{"error":"the request must be an object {id, cmd, args}"}'
  '{"error":"the request is not valid JSON (*'  # the parser's detail follows
)
[ ${#answers[@]} = ${#want_answers[@]} ] || fail "session: ${#answers[@]} answers, want ${#want_answers[@]}: ${answers[*]}"
for i in "${!want_answers[@]}"; do
  got=${answers[i]-} want=${want_answers[i]}
  case $want in
    *'*') [[ $got == "${want%'*'}"* ]] ;;  # a trailing * stands for any text
    *) [ "$got" = "$want" ] ;;
  esac || fail "session answer $((i + 1)): got '$got', want '$want'"
done

[ "$failures" = 0 ] || exit 1
echo "vuvictl texts: passed"
