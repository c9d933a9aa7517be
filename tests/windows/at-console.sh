#!/usr/bin/env bash
# Run by `script`, so that standard input is a terminal: wine then gives the program a console,
# as cmd's window does on Windows. Standard output and error go to OUTPUT directly (file), through
# a pipe into it (pipe), or stay on the terminal (terminal). Exits with the program's status.
# Usage: at-console.sh file|pipe|terminal OUTPUT PROGRAM [ARGUMENT...]
set -uo pipefail
redirect=$1 output=$2
shift 2
case $redirect in
  file) wine "$@" >"$output" 2>&1 ;;
  pipe) wine "$@" 2>&1 | cat >"$output" ;;
  terminal) wine "$@" ;;
  *) echo "at-console.sh: unknown redirect $redirect" >&2; exit 64 ;;
esac
