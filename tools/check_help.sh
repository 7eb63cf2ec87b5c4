#!/bin/sh
# Test of a program's usage: --help and -h print it on standard output and exit 0; an
# unknown option exits 2 with the usage on standard error.
#   tools/check_help.sh PROGRAM NAME
set -u
program="$1"
name="$2"
for option in --help -h; do
  out="$("$program" "$option" 2>/dev/null)"
  rc=$?
  [ "$rc" -eq 0 ] || { echo "$name $option: exit $rc" >&2; exit 1; }
  case "$out" in
    "usage: $name "*) ;;
    *) echo "$name $option: no usage on standard output: $out" >&2; exit 1 ;;
  esac
done
err="$("$program" --no-such-option 2>&1 >/dev/null)"
rc=$?
[ "$rc" -eq 2 ] || { echo "$name --no-such-option: exit $rc, not 2" >&2; exit 1; }
case "$err" in
  *"usage: $name "*) ;;
  *) echo "$name --no-such-option: no usage on standard error: $err" >&2; exit 1 ;;
esac
echo "$name: usage ok"
