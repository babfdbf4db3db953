/*
 * DESCRIPTION: What the page calls (web/play.js): its pointer, keys, typed
 * characters, focus and room, and the test site's stepped clock, handed to the
 * browser backend.
 */
#include "web_backend_class.h"

#ifdef GEMLIFT_TEST_HOOKS
/* The test site's stepped clock: the test moves the clock to a time of its
   choosing (microseconds since the start). */
extern "C" EMSCRIPTEN_KEEPALIVE void gemlift_advance_clock(double us)
{
    if (plat::web::the_backend != nullptr) plat::web::the_backend->advance_clock(uint64_t(us));
}

/* The same clock moved on by us microseconds from where it stands: the test's
   input comes a moment after the one before, as a person's does. */
extern "C" EMSCRIPTEN_KEEPALIVE void gemlift_advance_clock_by(double us)
{
    if (plat::web::the_backend != nullptr && us > 0) plat::web::the_backend->advance_clock_by(uint64_t(us));
}
#endif

/* A pointer event on the canvas: kind 0 move, 1 down, 2 up, 3 leave; touch for a
   finger or a pen; x, y in device pixels from the canvas's top-left corner;
   button as the DOM numbers it. */
extern "C" EMSCRIPTEN_KEEPALIVE void gemlift_pointer(int kind, int touch, double x, double y, int button)
{
    if (plat::web::the_backend != nullptr) plat::web::the_backend->pointer(kind, touch != 0, x, y, button);
}

/* A key going down or up on the canvas or the page's text field: the DOM's
   keyCode, the code point of its key value when that is one character (else 0),
   modifiers (1 Shift, 2 Ctrl, 4 Alt, 8 Meta). Returns 0 when the key is the
   browser's (the page lets it be), 1 for the page's full screen, 2 for the
   game. */
extern "C" EMSCRIPTEN_KEEPALIVE int gemlift_key(int down, int keyCode, int codePoint, int mods, int textField)
{
    if (plat::web::the_backend == nullptr) return 0;
    return int(plat::web::the_backend->key(down != 0, keyCode, unsigned(codePoint), unsigned(mods), textField != 0));
}

/* A character typed into the page's text field (the on-screen keyboard's). */
extern "C" EMSCRIPTEN_KEEPALIVE void gemlift_text(int codePoint)
{
    if (plat::web::the_backend != nullptr) plat::web::the_backend->text(unsigned(codePoint));
}

/* The game (the canvas or its text field) got or lost the page's focus. */
extern "C" EMSCRIPTEN_KEEPALIVE void gemlift_focus(int in)
{
    if (plat::web::the_backend != nullptr) plat::web::the_backend->focus(in != 0);
}

/* The room or the device pixel ratio changed. */
extern "C" EMSCRIPTEN_KEEPALIVE void gemlift_relayout()
{
    if (plat::web::the_backend != nullptr) plat::web::the_backend->relayout();
}
