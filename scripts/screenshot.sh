#!/usr/bin/env bash
# Starts the workbench under Xvfb with a receiver on a pseudo-terminal fed a real capture and saves a
# screenshot of the whole window as <build>/screenshot.png. Needs the packages xvfb and xauth.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/screenshot.py "${1:-build}"
