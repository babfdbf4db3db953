/*
 * DESCRIPTION: The running program as KERNEL reports it: its module file name
 * (the backend's path of the executable, with Linux separators) and the runtime's
 * calendar clock, both from the backend so the headless one can fix them.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/api.h"
#include "platform/internal/backend.h"
#include "platform/internal/recording.h"
#include "platform/recording.h"

int GetModuleFileName(HINSTANCE, LPSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0) return 0;
    std::string path = plat::backend().module_path();
    size_t n = std::min(path.size(), size_t(size - 1));
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return int(n);
}

/* A recording keeps every reading of the clock; a replay gives them back. */
LONG dos_time(void)
{
    if (plat::recording::playing()) return LONG(plat::recording::calendar_seconds(0));
    return LONG(plat::recording::calendar_seconds(plat::backend().calendar_seconds()));
}
