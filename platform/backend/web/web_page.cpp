/*
 * DESCRIPTION: The page's side of the browser backend (web_page.h): the canvas's
 * size and pixels, the room the page gives it, the cursor, the title, the words
 * a screen reader is told, the beep through Web Audio, the sleep (through
 * Asyncify) and its wake, and the browser's lock on the settings across tabs.
 */
#include "web_page.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, js_canvas_size, (int width, int height), {
    const canvas = document.getElementById('screen');
    canvas.width = width;
    canvas.height = height;
});

EM_JS(void, js_put_pixels, (int x, int y, int width, int height, const uint8_t *rgba), {
    const canvas = document.getElementById('screen');
    if (!Module.gemliftContext) Module.gemliftContext = canvas.getContext('2d', {alpha: false});
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.gemliftContext.putImageData(new ImageData(bytes, width, height), x, y);
    // The time of the first picture since the page's navigation began.
    if (Module.gemliftFirstPictureMs === undefined) Module.gemliftFirstPictureMs = performance.now();
});

/* The room the page gives the canvas, in device pixels, the device pixels per
   CSS pixel, and the grain: the canvas's sides are whole numbers of it (the
   device pixels of a whole number of CSS pixels, where the browser may snap
   what it paints; an edge between would be resampled); 0 before the page's
   play side is there. */
EM_JS(void, js_room, (int *width, int *height, double *ratio, int *grain), {
    const room = Module.gemliftPlay ? Module.gemliftPlay.room() : [0, 0, 1, 1];
    HEAP32[width >> 2] = room[0];
    HEAP32[height >> 2] = room[1];
    HEAPF64[ratio >> 3] = room[2];
    HEAP32[grain >> 2] = room[3];
});

/* The canvas at width x height layer pixels, scale device pixels each, in the
   middle of the room on whole device pixels. 1 when its corner moved on the
   screen (or the device pixel ratio changed), 0 when it lies where it did. */
EM_JS(int, js_place_canvas, (int width, int height, double scale), {
    return Module.gemliftPlay && Module.gemliftPlay.place(width, height, scale) ? 1 : 0;
});

/* The CSS cursor: a picture of side device pixels at the screen's ratio, so that
   the browser shows it pixel for pixel; its hot spot in CSS pixels. */
EM_JS(void, js_set_cursor, (const uint8_t *rgba, int side, double ratio, double hotX, double hotY), {
    const canvas = document.getElementById('screen');
    const picture = document.createElement('canvas');
    picture.width = side;
    picture.height = side;
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, side * side * 4);
    picture.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(bytes), side, side), 0, 0);
    canvas.style.cursor = 'image-set(url(' + picture.toDataURL('image/png') + ') ' + ratio + 'x) '
        + hotX + ' ' + hotY + ', default';
});

/* The page's title: a replay's says so, and how it plays. */
EM_JS(void, js_set_title, (const char *title), {
    document.title = UTF8ToString(title);
});

EM_JS(void, js_set_named_cursor, (const char *name), {
    document.getElementById('screen').style.cursor = UTF8ToString(name);
});

/* The focus on a control that takes typed text: the page brings up the on-screen
   keyboard (through a text field of its own) or puts it away. */
/* The program is running: the page may call it from now on. */
EM_JS(void, js_ready, (), {
    Module.gemliftReady = true;
    if (Module.gemliftPlay) Module.gemliftPlay.started();
});

EM_JS(void, js_text_input, (int wanted), {
    if (Module.gemliftPlay) Module.gemliftPlay.textWanted(!!wanted);
});

/* What a screen reader is told (web/play.js): a box as it opens (its title, its
   texts and its buttons' names, each list one a line; all empty: the box
   closed), and the main window's status line as it changes. */
EM_JS(void, js_say_box, (const char *title, const char *texts, const char *buttons), {
    if (Module.gemliftPlay) Module.gemliftPlay.sayBox(UTF8ToString(title), UTF8ToString(texts), UTF8ToString(buttons));
});

EM_JS(void, js_say_status, (const char *line), {
    if (Module.gemliftPlay) Module.gemliftPlay.sayStatus(UTF8ToString(line));
});

/* The page's full screen, on and off (Alt+Enter, as on the desktop). */
EM_JS(void, js_toggle_full_screen, (), {
    if (Module.gemliftPlay) Module.gemliftPlay.toggleFullScreen();
});

EM_JS(void, js_beep, (), {
    // A 660 Hz tone of 100 ms with short fades, as the desktop's beep. Browsers
    // allow sound only after the player has touched the page; before that the
    // beep is silent. The page's sound switch (Module.gemliftSoundOff) silences it.
    if (Module.gemliftSoundOff) return;
    try {
        if (!Module.gemliftAudio) Module.gemliftAudio = new (window.AudioContext || window.webkitAudioContext)();
        const audio = Module.gemliftAudio;
        if (audio.state === 'suspended') audio.resume();
        const t = audio.currentTime;
        const tone = audio.createOscillator();
        const level = audio.createGain();
        tone.frequency.value = 660;
        level.gain.setValueAtTime(0, t);
        level.gain.linearRampToValueAtTime(0.25, t + 0.005);
        level.gain.setValueAtTime(0.25, t + 0.095);
        level.gain.linearRampToValueAtTime(0, t + 0.1);
        tone.connect(level).connect(audio.destination);
        tone.start(t);
        tone.stop(t + 0.1);
    } catch (e) {}
});

/* Sleeps until an event arrives (the page calls Module.gemliftWake) or ms pass;
   ms < 0: no deadline. */
EM_ASYNC_JS(void, js_sleep, (double ms), {
    await new Promise((resolve) => {
        let timer = null;
        Module.gemliftWake = () => { if (timer !== null) clearTimeout(timer); Module.gemliftWake = null; resolve(); };
        if (ms >= 0) timer = setTimeout(Module.gemliftWake, ms);
    });
});

EM_JS(void, js_wake, (), {
    if (Module.gemliftWake) Module.gemliftWake();
});

#ifdef GEMLIFT_TEST_HOOKS
/* What the browser tests read (the test site only, tools/build-web.sh
   --test-hooks): the shipped page has no use for them, and a player has no use
   for knowing the next deadline or the windows' places. */

/* How often the program went to sleep, and whether it sleeps now: a test waits
   for the program to settle after each input. */
EM_JS(void, js_tell_asleep, (int asleep), {
    if (asleep) Module.gemliftSleeps = (Module.gemliftSleeps || 0) + 1;
    Module.gemliftIdle = !!asleep;
});

/* The time the program sleeps until (microseconds since the start; -1 none),
   which a test's stepped clock moves to for one timer tick. */
EM_JS(void, js_tell_deadline, (double us), {
    Module.gemliftDeadlineUs = us;
});

/* Where the program's windows are on the canvas: each window's surface
   rectangle in layer-screen pixels, and whether it is shown. */
EM_JS(void, js_tell_window, (int id, int x, int y, int width, int height, int shown), {
    if (!Module.gemliftWindows) Module.gemliftWindows = {};
    if (width < 0) delete Module.gemliftWindows[id];
    else Module.gemliftWindows[id] = {x: x, y: y, width: width, height: height, shown: !!shown};
});

/* Where the layer last heard the pointer (layer-screen pixels). */
EM_JS(void, js_tell_pointer, (int x, int y), {
    Module.gemliftPointer = [x, y];
});

/* The screen area's top-left in layer-screen pixels, and the device pixels per
   layer pixel. */
EM_JS(void, js_tell_area, (int left, int top, double scale), {
    Module.gemliftScreenOrigin = [left, top];
    Module.gemliftScale = scale;
});
#endif

/* The browser's lock on the settings, across tabs: held from the grant until
   js_unlock_settings; under it the stored file is read again from IndexedDB.
   Storage cleared while the game runs takes the program's folder with it: it is
   made again, so the next save is stored (a store that cannot be read leaves
   the folder as it is, and its save fails at its fsync). */
EM_ASYNC_JS(void, js_lock_settings, (), {
    if (navigator.locks && navigator.locks.request) {
        await new Promise((granted) => {
            navigator.locks.request('gemlift-settings', () => new Promise((release) => {
                Module.gemliftUnlock = release;
                granted();
            }));
        });
    }
    await new Promise((done) => FS.syncfs(true, () => done()));
    if (!FS.analyzePath('/settings/gemlift').exists) FS.mkdir('/settings/gemlift', 0o700);
});

/* Gives the lock back. What the program wrote under it is stored already: a
   replaced file is synced (fsync), which waits for IndexedDB. */
EM_JS(void, js_unlock_settings, (), {
    const unlock = Module.gemliftUnlock;
    Module.gemliftUnlock = null;
    if (unlock) unlock();
});
// clang-format on
