#!/usr/bin/env bash
# The seams check itself: each row plants one include in one file of an
# otherwise empty tree and says whether check_seams.sh must pass it or refuse it.
# Usage: check_seams_test.sh CHECK_SEAMS
set -euo pipefail
check=$1
# FILE INCLUDE EXPECTED (ok: passes; fail: refused)
cases=$(
  cat <<'EOF_CASES'
game/x.cpp platform/api.h ok
game/x.cpp gemlift.h ok
game/x.cpp platform/internal/wm.h fail
scene/x.cpp platform/user/user_internal.h fail
highscor/x.cpp platform/kernel/profile.h fail
platform/backend/sdl/x.cpp platform/internal/backend.h ok
platform/backend/sdl/x.cpp sdl_backend_class.h ok
platform/backend/sdl/x.cpp platform/internal/gdi.h fail
platform/backend/sdl/x.cpp platform/internal/wm.h fail
platform/backend/sdl/x.cpp ../../user/user_internal.h fail
platform/backend/sdl/x.cpp platform/api.h fail
platform/backend/web/x.cpp platform/backend/sdl/sdl_backend.h fail
platform/backend/web/web_backend.cpp platform/program.h fail
platform/backend/web/web_main.cpp platform/program.h ok
platform/backend/headless/x.cpp platform/testing/inspect.h fail
platform/backend/headless/x.cpp platform/testing/headless.h fail
platform/backend/sdl/program/main.cpp platform/program.h ok
platform/backend/sdl/program/main.cpp platform/internal/wm.h fail
platform/user/x.cpp platform/internal/gdi.h ok
platform/user/x.cpp platform/testing/inspect.h fail
platform/gdi/x.cpp platform/testing/checks.h fail
platform/testing/checks.cpp platform/testing/headless.h ok
platform/user/x.cpp platform/backend/headless/headless_backend.h fail
platform/kernel/x.cpp platform/png/png_file.h fail
platform/x.cpp backend/sdl/sdl_backend.h fail
platform/testing/headless.cpp platform/backend/headless/headless_backend.h ok
platform/testing/inspect.cpp platform/user/compose.h ok
platform/testing/inspect.cpp platform/backend/sdl/sdl_backend.h fail
platform/png/png_file.cpp platform/internal/surface.h fail
tools/rc/x.cpp platform/internal/resource.h ok
tools/rc/x.cpp platform/internal/wm.h fail
tests/x.cpp platform/user/user_internal.h ok
EOF_CASES
)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0
while read -r file include expected; do
  rm -rf "${tree:?}"/*
  mkdir -p "$tree"/{game,scene,highscor,platform,tools/rc} "$tree/$(dirname "$file")"
  # One file the check always reads, so that no tree is empty to it.
  echo '#include "platform/api.h"' >"$tree/game/seam_anchor.cpp"
  printf '#include <cstdio>\n#include "%s"\n' "$include" >"$tree/$file"
  if output=$(bash "$check" "$tree" 2>&1); then got=ok; else got=fail; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file including \"$include\": expected $expected, the check says: $output"
    failures=$((failures + 1))
  fi
done <<<"$cases"
rows=$(wc -l <<<"$cases")
[ "$failures" -eq 0 ] && echo "ok: the seams check decides all $rows cases as expected"
exit $((failures > 0))
