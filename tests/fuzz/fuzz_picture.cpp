/*
 * DESCRIPTION: libFuzzer target of the About box's picture check: any bytes as
 * a bitmap file. The check reads only the bytes given, and a picture it accepts
 * has its colour table and every scan line inside them.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "highscor/highscor.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::require;

/* The header of a valid 8 x 8 picture of 16 colours (150 bytes in all). */
const BYTE kTemplate[54] = {'B', 'M', 150, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0, 40, 0, 0, 0, 8, 0,  0, 0, 8, 0, 0, 0, 1,
                            0,   4,   0,   0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0,  0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};

void check(const BYTE *data, size_t size);
} // namespace

/* Each input is tried twice: as it is, and laid over a valid header, so the
   fuzzer reaches the checks behind the first ones from small changes. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 70000) return 0;
    check(data, size);
    std::unique_ptr<BYTE[]> overlaid(new BYTE[size + 1]);
    for (size_t i = 0; i < size; i++) overlaid[i] = BYTE(data[i] ^ (i < sizeof kTemplate ? kTemplate[i] : 0));
    check(overlaid.get(), size);
    return 0;
}

namespace {
void check(const BYTE *data, size_t size)
{
    /* An exact copy: a read one byte past it is an error under the sanitizer. */
    std::unique_ptr<BYTE[]> bytes(new BYTE[size == 0 ? 1 : size]);
    if (size != 0) std::memcpy(bytes.get(), data, size);
    SPLASHPICTURE picture;
    if (!CheckSplashPicture(bytes.get(), DWORD(size), &picture)) return;

    const BITMAPINFOHEADER &h = picture.info.bmiHeader;
    uint64_t stride = (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    const BYTE *end = bytes.get() + size;
    require(picture.bits >= bytes.get() + 54 && picture.bits <= end);
    require(stride * uint64_t(picture.height) <= uint64_t(end - picture.bits));
    /* Touch the first and last byte of the pixels, as the drawing would. */
    volatile BYTE sink = 0;
    if (stride * uint64_t(picture.height) > 0) {
        sink = picture.bits[0];
        sink = picture.bits[stride * uint64_t(picture.height) - 1];
    }
    (void)sink;
}
} // namespace
