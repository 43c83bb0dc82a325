#!/bin/sh
# Formats the manual page with every groff warning on, and lints it with
# mandoc when that is installed; any complaint fails. Exit 77 = skipped.
set -u
page=$1
if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed" >&2
  exit 77
fi
complaints=$(groff -ww -z -man "$page" 2>&1) || { echo "$complaints"; exit 1; }
if [ -n "$complaints" ]; then
  echo "$complaints"
  exit 1
fi
if command -v mandoc >/dev/null 2>&1; then
  complaints=$(mandoc -T lint -W style "$page" 2>&1)
  if [ -n "$complaints" ]; then
    echo "$complaints"
    exit 1
  fi
fi
echo "manual page is clean"
