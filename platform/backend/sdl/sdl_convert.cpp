/*
 * DESCRIPTION: The SDL backend's pure conversions: SDL keys and buttons to the
 * platform's virtual keys and buttons, the whole-number display scale, cursor and
 * icon resources to ARGB pictures, the beep's samples and wait timeouts. Called by
 * sdl_backend.cpp and the backend's tests.
 */
#include "sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

namespace plat::sdl {

/* ---------------------------------------------------------------------------
 * Keyboard and mouse
 * ------------------------------------------------------------------------- */

int virtual_key(int32_t sdlKeycode)
{
    // SDL key codes follow the keyboard layout, as the original platform's virtual
    // keys do, so a letter key gives its letter whatever the layout.
    if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
    // The digit keys carry the key's own code, not the shifted sign on it: Shift changes
    // modifiers(), not this result.
    if (sdlKeycode >= SDLK_0 && sdlKeycode <= SDLK_9) return '0' + (sdlKeycode - SDLK_0);
    if (sdlKeycode >= SDLK_F1 && sdlKeycode <= SDLK_F12) return VK_F1 + (sdlKeycode - SDLK_F1);
    // Left and right Shift, Ctrl and Alt fold into one key each, and the three Enter codes into
    // one. A key without a case gives 0, on which translate() drops the event.
    switch (sdlKeycode) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_RETURN2: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return 0x13;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return 0x2D;
    case SDLK_DELETE: return VK_DELETE;
    default: return 0;
    }
}

// Each KMOD mask covers the left and the right key, so either one sets the bit. Lock keys are not
// passed on.
unsigned modifiers(uint16_t sdlKeymod)
{
    unsigned mods = 0;
    if (sdlKeymod & KMOD_SHIFT) mods |= kModShift;
    if (sdlKeymod & KMOD_CTRL) mods |= kModCtrl;
    if (sdlKeymod & KMOD_ALT) mods |= kModAlt;
    return mods;
}

// SDL counts the middle button as 2 and the right one as 3, the layer the other way round, so the
// number cannot be passed through. For other buttons 0 makes translate() drop the event.
int mouse_button(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    default: return 0;
    }
}

/* ---------------------------------------------------------------------------
 * Scale
 * ------------------------------------------------------------------------- */

int choose_scale(int areaWidth, int areaHeight, int mainWidth, int mainHeight, int tallestBoxHeight)
{
    // The frame does not grow with the picture: it comes off the area first.
    return whole_scale_for_window(mainWidth, mainHeight, tallestBoxHeight, areaWidth, areaHeight, kAssumedFrameWidth,
                                  kAssumedFrameHeight);
}

// The far end is corrected first and the start last, so a thing larger than the area keeps its
// start visible. In an area from 0 to 1000, size 300 wanted at 900 lands at 700; size 1200 would
// land at -200 and is put at 0. The sums are 64-bit so that extreme positions cannot overflow.
int keep_within(int wanted, int size, int areaStart, int areaSize)
{
    const long long end = static_cast<long long>(areaStart) + areaSize;
    long long at = wanted;
    if (at + size > end) at = end - size;
    if (at < areaStart) at = areaStart;
    return static_cast<int>(at);
}

Fit fit_picture(int areaW, int areaH, int width, int height)
{
    Fit f;
    if (width <= 0 || height <= 0) return f;
    f.scale = whole_scale_that_fits(width, height, areaW, areaH);
    // The odd pixel of a remainder goes right and down (floor division).
    auto half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    // Offsets turn negative when the picture is larger than the area. A remainder of 7 gives 3;
    // one of -7 gives -4, where plain division would give -3.
    f.x = half(areaW - width * f.scale);
    f.y = half(areaH - height * f.scale);
    return f;
}

// Gives the part of the target that the source rectangle covers, clipped to 0..dstW and 0..dstH.
// With scale 3 and x = -40, columns 10 to 20 become -10 to 20, clipped to 0 to 20. copy_rects()
// uses the same result to tell the server what changed, so it must agree with what copy_scaled()
// writes.
RECT scaled_rect(const RECT &r, int scale, int x, int y, int dstW, int dstH)
{
    const long long s = scale;
    auto clamp = [](long long v, int lo, int hi) { return int(v < lo ? lo : v > hi ? hi : v); };
    RECT t{clamp(x + r.left * s, 0, dstW), clamp(y + r.top * s, 0, dstH), clamp(x + r.right * s, 0, dstW),
           clamp(y + r.bottom * s, 0, dstH)};
    // A rectangle given with its sides swapped becomes empty here, so no negative width reaches
    // the copying.
    if (t.right < t.left) t.right = t.left;
    if (t.bottom < t.top) t.bottom = t.top;
    return t;
}

// Strides count pixels, not bytes. Only the target is clipped: the rectangle must lie inside the
// source, the scale must be at least 1, and the two buffers must not overlap.
void copy_scaled(const uint32_t *src, size_t srcStride, const RECT &r, int scale, uint32_t *dst, size_t dstStride,
                 int dstW, int dstH, int x, int y)
{
    const RECT t = scaled_rect(r, scale, x, y, dstW, dstH);
    if (is_empty(t)) return;
    const int width = t.right - t.left;
    if (scale == 1) {
        for (int ty = t.top; ty < t.bottom; ++ty)
            std::memcpy(dst + size_t(ty) * dstStride + size_t(t.left),
                        src + size_t(ty - y) * srcStride + size_t(t.left - x), size_t(width) * sizeof(uint32_t));
        return;
    }
    // Clipping can cut into a grown row, so each band's end is worked out from its source row.
    // With scale 3, y = -4 and the top at 0, source row 1 fills only rows 0 and 1; source row 2
    // then fills rows 2 to 4.
    for (int ty = t.top; ty < t.bottom;) {
        // One source row grown along itself, then copied to the rows below it.
        const int sy = (ty - y) / scale;
        const uint32_t *srow = src + size_t(sy) * srcStride;
        uint32_t *first = dst + size_t(ty) * dstStride;
        int tx = t.left;
        for (int sx = (tx - x) / scale; tx < t.right; ++sx) {
            const uint32_t v = srow[sx];
            const int end = std::min(t.right, x + (sx + 1) * scale);
            for (; tx < end; ++tx) first[tx] = v;
        }
        const int rowsEnd = std::min(t.bottom, y + (sy + 1) * scale);
        for (int k = ty + 1; k < rowsEnd; ++k)
            std::memcpy(dst + size_t(k) * dstStride + size_t(t.left), first + t.left, size_t(width) * sizeof(uint32_t));
        ty = rowsEnd;
    }
}

// Rounds down for negative values too, so every layer pixel spans the same number of desktop
// pixels: at scale 3, -1 to -3 give -1 and -4 gives -2. Plain division would fold -2 to 2 into
// pixel 0.
int unscale(int scaled, int scale)
{
    if (scale <= 1) return scaled;
    return scaled >= 0 ? scaled / scale : -((-scaled + scale - 1) / scale);
}

/* ---------------------------------------------------------------------------
 * Pictures
 * ------------------------------------------------------------------------- */

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

/* Every pixel of a w x h picture grown to a factor x factor block. */
std::vector<uint32_t> grow(const std::vector<uint32_t> &src, int w, int h, int factor)
{
    std::vector<uint32_t> out(size_t(w) * size_t(factor) * size_t(h) * size_t(factor));
    const size_t outW = size_t(w) * size_t(factor);
    for (int y = 0; y < h * factor; ++y)
        for (int x = 0; x < w * factor; ++x)
            out[size_t(y) * outW + size_t(x)] = src[size_t(y / factor) * size_t(w) + size_t(x / factor)];
    return out;
}

} // namespace

ArgbImage cursor_image(const res::Cursor &cursor, int scale)
{
    // A scale below 1 would give an empty picture, so it counts as 1.
    scale = std::max(scale, 1);
    std::vector<uint32_t> base(32 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const res::CursorPixel p = res::cursor_pixel(cursor, x, y);
            base[size_t(y) * 32 + size_t(x)] = p == res::CursorPixel::Clear   ? 0u
                                               : p == res::CursorPixel::White ? kOpaque | 0xFFFFFFu
                                                                              : kOpaque;
        }
    }
    ArgbImage image;
    image.width = 32 * scale;
    image.height = 32 * scale;
    // The hot spot moves to the top left pixel of its grown block: 5 at scale 3 becomes 15.
    image.hotX = cursor.hotX * scale;
    image.hotY = cursor.hotY * scale;
    image.pixels = grow(base, 32, 32, scale);
    return image;
}

ArgbImage icon_image(const res::Icon &icon, int targetSize)
{
    ArgbImage image;
    const int w = icon.width, h = icon.height;
    const size_t count = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    // With no size or too few indices the picture stays empty; the loop below relies on an index
    // for every pixel.
    if (count == 0 || icon.indices.size() < count) return image;
    std::vector<uint32_t> base(count);
    for (size_t i = 0; i < count; ++i) {
        // Pixels beyond the end of the mask count as opaque, and an index outside the palette
        // gives black.
        const bool clear = i < icon.transparent.size() && icon.transparent[i];
        const uint8_t index = icon.indices[i];
        const uint32_t colour = index < icon.palette.size() ? icon.palette[index] & 0xFFFFFF : 0;
        base[i] = clear ? 0 : (kOpaque | colour);
    }
    // Only whole factors are used, so the result may miss the target: a 32-pixel icon asked for
    // 100 becomes 96, and asked for 16 it stays 32.
    const int factor = std::max(1, targetSize / std::max(w, h));
    image.width = w * factor;
    image.height = h * factor;
    image.pixels = grow(base, w, h, factor);
    return image;
}

/* ---------------------------------------------------------------------------
 * Sound and waiting
 * ------------------------------------------------------------------------- */

std::vector<int16_t> beep_tone(int sampleRate)
{
    constexpr double kFrequency = 660.0, kSeconds = 0.100, kFadeSeconds = 0.005;
    constexpr double kAmplitude = 0.25 * 32767.0; // well below full scale: a beep, not a blast
    const int count = static_cast<int>(sampleRate * kSeconds);
    // At least 1, because the envelope divides by it.
    const int fade = std::max(1, static_cast<int>(sampleRate * kFadeSeconds));
    std::vector<int16_t> samples(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const int fromEdge = std::min(i, count - 1 - i);
        // A raised cosine takes the volume from 0 at either end to full, as an abrupt start or
        // stop would click. At 48000 samples a second the fade is 240 samples, with half volume at
        // the 120th.
        const double envelope = fromEdge >= fade ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * fromEdge / fade);
        const double wave = std::sin(2.0 * std::numbers::pi * kFrequency * i / sampleRate);
        samples[size_t(i)] = static_cast<int16_t>(std::lround(kAmplitude * envelope * wave));
    }
    return samples;
}

// Rounds down so that the wait does not overshoot: 2500 microseconds give 2 ms. The rest gives 0,
// which sleep_until() sleeps exactly. -1 means no deadline.
int wait_timeout_ms(uint64_t nowUs, uint64_t wakeUs)
{
    if (wakeUs == UINT64_MAX) return -1;
    if (wakeUs <= nowUs) return 0;
    const uint64_t ms = (wakeUs - nowUs) / 1000;
    // A capped wait only ends early; wait_event() then goes round again.
    return ms > uint64_t(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

// False means there is no deadline, true with an empty span that it has passed. 2500000
// microseconds become 2 seconds and 500000000 nanoseconds.
bool wait_span(uint64_t nowUs, uint64_t wakeUs, WaitSpan &span)
{
    span = WaitSpan{};
    if (wakeUs == UINT64_MAX) return false;
    if (wakeUs <= nowUs) return true;
    const uint64_t us = wakeUs - nowUs;
    span.seconds = int64_t(us / 1000000);
    span.nanoseconds = long(us % 1000000) * 1000;
    return true;
}

// Decides whether next_event() reads the connection once SDL's queue is empty. Known news is read
// at once, reading goes on for kSettleUs after the last news, and a quiet connection is read once
// every kQuietReadUs.
bool display_read_due(const DisplayReads &reads, int queued, uint64_t nowUs)
{
    if (reads.news || queued > 0) return true;
    // The comparison comes before the subtraction because unsigned times would wrap if the clock
    // reading were the older one.
    if (nowUs >= reads.lastNewsUs && nowUs - reads.lastNewsUs < kSettleUs) return true;
    return nowUs < reads.readUs || nowUs - reads.readUs >= kQuietReadUs;
}

} // namespace plat::sdl
