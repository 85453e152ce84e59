#!/usr/bin/env bash
# The manual pages against the command's help: a page for dorva and for
# every command `dorva --help` lists, each with every section a reader
# looks for, and, read as man shows it, word for word the text that
# `dorva help COMMAND` prints; every option a page names is the command's.
#   man_pages_test.sh DORVA MAN_DIR
set -euo pipefail
dorva=$(realpath "$1") man=$(realpath "$2")
# The options are tried in a directory of their own.
work=$(mktemp -d "${TMPDIR:-/tmp}/dorva-man.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO")
words() { awk '{ for (i = 1; i <= NF; i++) print $i }'; }
commands=$("$dorva" --help | awk '/^COMMANDS$/ { on = 1; next } /^[A-Z]/ && !/^COMMANDS$/ { on = 0 } on && /^       [a-z]/ { print $1 }')
[[ -n $commands ]] || { echo "man: dorva --help lists no command" >&2; exit 1; }
failed=0
for command in "" $commands; do
  page=$man/dorva${command:+-$command}.1
  if [[ ! -f $page.gz ]]; then
    echo "man: no page for '${command:-dorva}': add cli/help/$command.txt" >&2
    failed=1
    continue
  fi
  roff=$(zcat "$page.gz")
  for s in "${sections[@]}"; do
    grep -qx ".SH \"$s\"" <<<"$roff" || { echo "man: $page lacks $s" >&2; failed=1; }
  done
  # The page as man formats it, less its heading and footing lines.
  shown=$(groff -man -Tascii -P-cbou -rLL=200n <<<"$roff" 2>&1 | sed -e '1d' -e '$d' | words)
  help=$("$dorva" help ${command:+"$command"} | words)
  if [[ $shown != "$help" ]]; then
    echo "man: dorva${command:+-$command}(1) and 'dorva help $command' differ:" >&2
    diff <(echo "$shown") <(echo "$help") | head -n 10 >&2 || true
    failed=1
  fi
done
# Every option a page names is one its command takes.
for command in $commands; do
  options=$("$dorva" help "$command" | awk '/^[A-Z]/ { on = ($0 == "OPTIONS"); next }
    on && /^       -/ { n = split(substr($0, 8), t, ", "); for (i = 1; i <= n; i++) { split(t[i], w, " "); print w[1] } }')
  for option in $options; do
    if "$dorva" "$command" "$option" x 2>&1 </dev/null | grep -q "unknown option"; then
      echo "man: dorva-$command(1) names $option, which dorva $command does not take" >&2
      failed=1
    fi
  done
done
((failed == 0)) && echo "man: $(wc -w <<<"$commands") command pages and dorva(1) say what the help says"
exit "$failed"
