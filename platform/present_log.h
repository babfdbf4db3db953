/*
 * DESCRIPTION: The running program's present log, read by
 * tools/measure-present.sh: with GEMLIFT_PRESENT_LOG naming a file, one line
 * per picture the layer hands to the backend, saying how long it took to get
 * there. Started by the desktop program's main; when it is not started the
 * layer's present hook stays null and costs one test per present.
 */
#pragma once

namespace plat {

/* Starts the log if GEMLIFT_PRESENT_LOG is set: "tick US" for a picture a timer
   tick drew (from when the timer was due to when the present returned), "input
   US" for one that input drew (from when the layer read the input), each
   followed by the rectangles presented, "LEFT,TOP,RIGHT,BOTTOM" in the layer's
   pixels (of the window's surface, or in fullscreen of the screen's picture),
   which gemlift-floor puts again. Says on stderr when the file cannot be
   opened, and the program runs on without it. */
void start_present_log_from_environment();
/* Ends the log: the file closed, the hook off (a program that ends leaves it
   to the exit; tests start and stop it). */
void stop_present_log();

} // namespace plat
