#!/usr/bin/env bash
# toolmgr's command line: --help and --version without a display, a usage error, and DIR
# opening that toolbox from another working directory (seen by the window's first frame).
#
#   command_line_test.sh TOOLMGR SAMPLE_TOOLBOX VERSION
set -euo pipefail
toolmgr=$1
sample_toolbox=$2
version=$3
fail() {
  echo "command_line_test: $*" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$toolmgr" --help) ||
  fail "--help failed"
[[ $help == "usage: toolmgr [DIR]"* ]] || fail "--help printed: $help"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$toolmgr" --version)" = "toolmgr $version" ] ||
  fail "--version printed: $("$toolmgr" --version)"

for arguments in "one two" "--no-such-option"; do
  status=0
  # shellcheck disable=SC2086 # the words are the arguments
  QT_QPA_PLATFORM=offscreen "$toolmgr" $arguments >/dev/null 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "toolmgr $arguments: status $status, not 2"
  grep -q "^usage: toolmgr" "$work/err" || fail "toolmgr $arguments: no usage on standard error"
done

# A toolbox whose folder name has a space and Chinese in it, opened from elsewhere.
"$sample_toolbox" "$work/工具 箱" >/dev/null
mkdir "$work/elsewhere"
(cd "$work/elsewhere" &&
  TOOLMGR_SCREENSHOT="$work/shot.png" QT_QPA_PLATFORM=offscreen timeout 30 "$toolmgr" "../工具 箱/") ||
  fail "toolmgr DIR ended with status $?"
[ -s "$work/shot.png" ] || fail "toolmgr DIR showed no window"
