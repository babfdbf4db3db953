/*
 * DESCRIPTION: KERNEL's string helpers: copy, concatenate, length and compare of
 * zero-terminated strings. A null pointer counts as the empty string, as the
 * platform's own versions tolerate it.
 */
#include <cstring>

#include "platform/api.h"

LPSTR lstrcpy(LPSTR dest, LPCSTR src)
{
    if (dest == nullptr) return nullptr;
    if (src == nullptr) src = "";
    std::memmove(dest, src, std::strlen(src) + 1);
    return dest;
}

LPSTR lstrcat(LPSTR dest, LPCSTR src)
{
    if (dest == nullptr) return nullptr;
    if (src == nullptr) src = "";
    std::memmove(dest + std::strlen(dest), src, std::strlen(src) + 1);
    return dest;
}

int lstrlen(LPCSTR text) { return text == nullptr ? 0 : int(std::strlen(text)); }

int lstrcmp(LPCSTR a, LPCSTR b)
{
    int r = std::strcmp(a ? a : "", b ? b : "");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
