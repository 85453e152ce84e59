#!/bin/sh
# Writes the help2man include file of dorva(1): one section per subcommand,
# from that subcommand's own --help, so that the page says what --help says.
#   man-sections.sh DORVA OUTPUT
set -eu
dorva=$1
out=$2
: >"$out"
for command in $("$dorva" --help | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }'); do
  {
    printf '[%s]\n' "COMMAND: $command"
    "$dorva" "$command" --help | sed -e 's/\\/\\\\/g' -e 's/^-/\\-/' -e 's/^\./\\\&./' -e 's/^/ /'
    printf '\n'
  } >>"$out"
done
