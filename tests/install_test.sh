#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that every part is in
# its usual place and that the manual pages format without warnings.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/tavrod bin/kestrivo libexec/tavrod/pkunzip libexec/tavrod/scan libexec/tavrod/zoo \
         share/man/man1/tavrod.1 share/man/man1/kestrivo.1 share/man/man5/tavrod.cfg.5 \
         share/man/man5/files.bbs.5 share/doc/tavrod/examples/TAVROD.CFG \
         share/doc/tavrod/examples/tavrod.cron share/doc/tavrod/examples/tavrod.service \
         share/doc/tavrod/examples/tavrod.timer share/doc/tavrod/PORTING.md; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ -x "$prefix/libexec/tavrod/pkunzip" ] || { echo "adapter not executable"; exit 1; }
for page in man1/tavrod.1 man1/kestrivo.1 man5/tavrod.cfg.5 man5/files.bbs.5; do
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/$page" 2>&1 >/dev/null || true)
  [ -z "$out" ] || { echo "man $page: $out"; exit 1; }
done
MANPATH="$prefix/share/man" man -w tavrod >/dev/null
# The installed program finds its adapters beside it.
cd "$prefix" && "$prefix/bin/tavrod" /? >/dev/null || [ $? -eq 5 ]
echo "install ok"
