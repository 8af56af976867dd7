#!/usr/bin/env bash
# Measures the workbench's CPU use with 8 receivers on pseudo-terminals at 92 KB/s each, the offscreen
# window and debug logging on; prints the figure in percent of one core. Arguments: the build folder
# (default build; a release build gives the figure users see), then the options of measure-cpu.py.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/measure-cpu.py "$@"
