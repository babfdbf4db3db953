/*
 * DESCRIPTION: The page's side of the browser backend: what the backend asks of
 * the page (web/play.js and the canvas), written in JavaScript in web_page.cpp.
 * The test site's build (GEMLIFT_TEST_HOOKS) also tells the page what the
 * browser tests read; elsewhere those calls do nothing.
 */
#pragma once

#include <emscripten/em_macros.h>

#include <cstdint>

extern "C" {

// clang-format off
void js_canvas_size(int width, int height) EM_IMPORT(js_canvas_size);
void js_put_pixels(int x, int y, int width, int height, const uint8_t *rgba) EM_IMPORT(js_put_pixels);
void js_room(int *width, int *height, double *ratio, int *grain) EM_IMPORT(js_room);
int js_place_canvas(int width, int height, double scale) EM_IMPORT(js_place_canvas);
void js_set_cursor(const uint8_t *rgba, int side, double ratio, double hotX, double hotY) EM_IMPORT(js_set_cursor);
void js_set_title(const char *title) EM_IMPORT(js_set_title);
void js_set_named_cursor(const char *name) EM_IMPORT(js_set_named_cursor);
void js_ready(void) EM_IMPORT(js_ready);
void js_text_input(int wanted) EM_IMPORT(js_text_input);
void js_say_box(const char *title, const char *texts, const char *buttons) EM_IMPORT(js_say_box);
void js_say_status(const char *line) EM_IMPORT(js_say_status);
void js_toggle_full_screen(void) EM_IMPORT(js_toggle_full_screen);
void js_beep(void) EM_IMPORT(js_beep);
void js_sleep(double ms) EM_IMPORT(__asyncjs__js_sleep);
void js_wake(void) EM_IMPORT(js_wake);
void js_lock_settings(void) EM_IMPORT(__asyncjs__js_lock_settings);
void js_unlock_settings(void) EM_IMPORT(js_unlock_settings);
#ifdef GEMLIFT_TEST_HOOKS
void js_tell_asleep(int asleep) EM_IMPORT(js_tell_asleep);
void js_tell_deadline(double us) EM_IMPORT(js_tell_deadline);
void js_tell_window(int id, int x, int y, int width, int height, int shown) EM_IMPORT(js_tell_window);
void js_tell_pointer(int x, int y) EM_IMPORT(js_tell_pointer);
void js_tell_area(int left, int top, double scale) EM_IMPORT(js_tell_area);
#endif
// clang-format on

} // extern "C"

#ifndef GEMLIFT_TEST_HOOKS
inline void js_tell_asleep(int) {}
inline void js_tell_deadline(double) {}
inline void js_tell_window(int, int, int, int, int, int) {}
inline void js_tell_pointer(int, int) {}
inline void js_tell_area(int, int, double) {}
#endif
