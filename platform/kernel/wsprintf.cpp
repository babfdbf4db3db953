/*
 * DESCRIPTION: wsprintf, the platform's own small formatter: %s %c %d %i %u %x %X
 * with the l size prefix (a 32-bit long), flags '-' and '0', a width and, for
 * strings, a precision. Like the platform it writes at most 1024 bytes with the
 * terminator and returns the length written.
 */
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/api.h"

namespace {

constexpr size_t kLimit = 1024; /* bytes the platform writes at most, terminator included */

std::string digits(uint32_t value, unsigned base, bool upper)
{
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), set[value % base]);
        value /= base;
    } while (value != 0);
    return s;
}

void pad_into(std::string &out, const std::string &sign, const std::string &body, int width, bool left, bool zero)
{
    int fill = width - int(sign.size() + body.size());
    if (fill <= 0) {
        out += sign;
        out += body;
    } else if (left) {
        out += sign;
        out += body;
        out.append(size_t(fill), ' ');
    } else if (zero) {
        out += sign;
        out.append(size_t(fill), '0');
        out += body;
    } else {
        out.append(size_t(fill), ' ');
        out += sign;
        out += body;
    }
}

} // namespace

int wsprintf(LPSTR buffer, LPCSTR format, ...)
{
    if (buffer == nullptr) return 0;
    if (format == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    std::string out;
    va_list args;
    va_start(args, format);
    for (const char *p = format; *p != '\0' && out.size() < kLimit; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char *start = p++;
        bool left = false, zero = false;
        for (;; ++p) {
            if (*p == '-') left = true;
            else if (*p == '0')
                zero = true;
            else
                break;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        int precision = -1;
        if (*p == '.') {
            precision = 0;
            ++p;
            while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
        }
        bool isLong = false;
        if (*p == 'l' || *p == 'L') {
            isLong = true;
            ++p;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            /* A long is the platform's 32-bit one, whatever the host's is. */
            int64_t v = isLong ? int64_t(int32_t(va_arg(args, long))) : int64_t(va_arg(args, int));
            std::string sign = v < 0 ? "-" : "";
            uint32_t magnitude = uint32_t(v < 0 ? -v : v);
            pad_into(out, sign, digits(magnitude, 10, false), width, left, zero);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            uint32_t v = isLong ? uint32_t(va_arg(args, unsigned long)) : uint32_t(va_arg(args, unsigned int));
            pad_into(out, "", digits(v, *p == 'u' ? 10 : 16, *p == 'X'), width, left, zero);
            break;
        }
        case 'c': {
            char c = char(va_arg(args, int));
            pad_into(out, "", std::string(1, c), width, left, false);
            break;
        }
        case 's': {
            const char *s = va_arg(args, const char *);
            if (s == nullptr) s = "(null)";
            size_t n = std::strlen(s);
            if (precision >= 0 && size_t(precision) < n) n = size_t(precision);
            pad_into(out, "", std::string(s, n), width, left, false);
            break;
        }
        case '%': out += '%'; break;
        case '\0':
            /* A lone '%' at the end is written as it stands. */
            out.append(start, p);
            --p;
            break;
        default:
            /* Not a conversion: the text is copied as it is. */
            out.append(start, p + 1);
            break;
        }
    }
    va_end(args);
    if (out.size() > kLimit - 1) out.resize(kLimit - 1);
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    return int(out.size());
}
