/*
 * DESCRIPTION: Which backend the layer runs on. The program's main installs one
 * before it calls WinMain; everything in the layer reaches it through backend().
 */
#include "platform/internal/backend.h"

#include <cstdio>
#include <cstdlib>

namespace plat {

namespace {
std::unique_ptr<Backend> current;
}

Backend &backend()
{
    if (!current) {
        std::fprintf(stderr, "gemlift: no backend installed\n");
        std::abort();
    }
    return *current;
}

Backend *installed_backend() { return current.get(); }

void set_backend(std::unique_ptr<Backend> b) { current = std::move(b); }

} // namespace plat
