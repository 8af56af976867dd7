#!/usr/bin/env bash
# Builds the workbench and starts it (until the window exists: builds everything and says what it built).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ -x build/app/sarlo-workbench ]; then
  exec build/app/sarlo-workbench "$@"
fi
echo "Built (no window yet):"
find build -maxdepth 3 -type f \( -name '*.a' -o -name '*.so' -o -perm -u+x \) \
  \( -path 'build/tools/*' -o -path 'build/tests/*' -o -name 'lib*.a' \) -newer CMakeLists.txt 2>/dev/null \
  | grep -v CMakeFiles | sort
