#!/usr/bin/env bash
# Runs the built workbench on this display with its default configuration and a pseudo-terminal fed a
# real NMEA capture as the only serial port, from a temporary folder of its own, so that nothing your
# own runs use is read or written (scripts/try-without-receiver.py has the details).
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 scripts/try-without-receiver.py "$@"
