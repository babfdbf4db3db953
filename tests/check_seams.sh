#!/usr/bin/env bash
# The seams between the program, the layer and its backends, read from the
# sources' includes (#include "..."), folder by folder as the table below says;
# a file follows the most specific line that names it or a folder above it.
# - The program (game/, scene/, highscor/) includes only the layer's api.h and
#   its own headers; its build sees nothing else either.
# - A backend includes only the backend interface and the layer's plain types
#   (internal/backend.h, surface.h, resource.h, program_path.h) and its own
#   folder's headers: never the window manager, the GDI module, the kernel, the
#   inspection, the headless run or another backend.
# - A program's main (the desktop's in backend/sdl/program/, the browser's
#   web_main.cpp) also includes api.h, the program entry (program.h), the
#   present log, the recordings (recording.h), the watcher's controls of a
#   replay (watcher.h) and its own backend's headers.
# - The layer (user/, gdi/, kernel/, internal/ and platform/'s own files)
#   includes no backend, no inspection, no headless run, no picture checks and
#   no PNG writer: it links none of them.
# - The testing library (testing/: the headless run, the inspection and the
#   picture checks) may read the layer and the headless backend, but no other
#   backend.
# - The PNG writer (png/) and the resource compiler (tools/rc/) are the build's
#   tools: the writer includes only itself, the compiler the resource types and
#   the writer.
# Tests, benchmarks and the other tools may include anything.
# Usage: check_seams.sh SOURCE_DIR
set -euo pipefail
cd "$1"

# PATH;ALLOWED;FORBIDDEN;WHAT: an include must match ALLOWED (an extended
# regular expression, the whole name) and must not match FORBIDDEN (anywhere in
# the name; empty: nothing).
rules=$(
  cat <<'EOF'
game;platform/api\.h|[a-z_]+\.h;;the program
scene;platform/api\.h|[a-z_]+\.h;;the program
highscor;platform/api\.h|[a-z_]+\.h;;the program
platform;.*;(^|/)(backend|png|testing)/;the layer
platform/testing;.*;(^|/)backend/(sdl|web)/;the testing library
platform/backend/headless;platform/internal/(backend|surface|resource)\.h|platform/program_path\.h|headless_[a-z_]+\.h|platform/backend/headless/[a-z_]+\.h;;a backend
platform/backend/sdl;platform/internal/(backend|surface|resource)\.h|platform/program_path\.h|(sdl|command_line)[a-z_]*\.h|platform/backend/sdl/[a-z_]+\.h;;a backend
platform/backend/web;platform/internal/(backend|surface|resource)\.h|platform/program_path\.h|web_[a-z_]+\.h|platform/backend/web/[a-z_]+\.h;;a backend
platform/backend/sdl/program;platform/(api|program|present_log|recording|watcher)\.h|platform/backend/sdl/[a-z_]+\.h;;a program's main
platform/backend/web/web_main.cpp;platform/(api|program|present_log|recording|watcher)\.h|platform/internal/(backend|surface|resource)\.h|web_[a-z_]+\.h|platform/backend/web/[a-z_]+\.h;;a program's main
platform/png;platform/png/png_file\.h;;the PNG writer
tools/rc;platform/internal/resource\.h|platform/png/png_file\.h|tools/rc/[a-z_]+\.h;;the resource compiler
EOF
)

# The most specific line for a file: the longest path that is the file or a
# folder above it.
rule_for() {
  local file=$1 best="" best_len=0 path rest
  while IFS=';' read -r path rest; do
    if [ "$file" = "$path" ] || [[ "$file" == "$path"/* ]]; then
      if [ ${#path} -gt "$best_len" ]; then
        best="$path;$rest"
        best_len=${#path}
      fi
    fi
  done <<<"$rules"
  printf '%s\n' "$best"
}

bad=0
checked=0
while IFS= read -r file; do
  file=${file#./}
  rule=$(rule_for "$file")
  [ -n "$rule" ] || continue
  checked=$((checked + 1))
  IFS=';' read -r _ allowed forbidden what <<<"$rule"
  while IFS=: read -r number name; do
    [ -n "$name" ] || continue
    if ! [[ "$name" =~ ^($allowed)$ ]] || { [ -n "$forbidden" ] && [[ "$name" =~ $forbidden ]]; }; then
      echo "FAIL: $file:$number: $what includes \"$name\", which its seam does not allow"
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
    sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1:\2/' || true)
done < <(find game scene highscor platform tools/rc -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

[ "$checked" -gt 0 ] || { echo "FAIL: no source found under $1"; exit 1; }
[ "$bad" -eq 0 ] && echo "ok: $checked files keep to their seams"
exit "$bad"
