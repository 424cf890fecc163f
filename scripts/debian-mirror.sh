#!/usr/bin/env bash
# Prints the first Debian mirror of this machine's own apt sources (one-line or deb822 form), so
# that a root made with debootstrap takes its packages from where the machine takes its own, and
# no mirror is ever written into the project.
set -euo pipefail
mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
  awk '$1 == "deb" && $0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) {print $i; exit}}' ||
  true)
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk 'tolower($1) == "uris:" && $2 !~ /security/ {print $2; exit}' || true)
fi
[ -n "$mirror" ] || { echo "no Debian mirror in /etc/apt/sources*" >&2; exit 1; }
echo "$mirror"
