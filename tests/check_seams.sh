#!/usr/bin/env bash
# The seams between the program, the layer and its backends, read from the
# sources' includes: a backend includes only the backend interface and the
# layer's plain types (internal/backend.h, surface.h, resource.h), never the
# window manager, the GDI module, the kernel or the inspection; the program
# includes only the layer's api.h (its build sees nothing else either).
# Usage: check_seams.sh SOURCE_DIR
set -euo pipefail
cd "$1"
bad=0
while IFS= read -r line; do
  echo "FAIL: a backend reaches into the layer: $line"
  bad=1
done < <(grep -rnE '#include "(platform/)?(\.\./)*(user|gdi|kernel)/|#include "(platform/)?(inspect|headless)\.h"' \
           platform/backend || true)
while IFS= read -r line; do
  echo "FAIL: the program includes more of the layer than api.h: $line"
  bad=1
done < <(grep -rnE '#include "platform/' game scene highscor | grep -v '"platform/api.h"' || true)
[ "$bad" -eq 0 ] && echo "ok: backends and program keep to their seams"
exit "$bad"
