#!/usr/bin/env bash
# Measures the workbench's memory with 3 NMEA receivers and 1 TBP receiver on pseudo-terminals at
# 92 KB/s each, the offscreen window and debug logging on; prints the resident size every minute.
# Arguments: the build folder (default build; use a release build), then the options of
# measure-memory.py (--minutes N, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/measure-memory.py "$@"
