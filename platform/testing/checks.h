/*
 * DESCRIPTION: Two rules of every headless run that the test harnesses check
 * after each step, whatever the program did: a box's picture is its state's
 * picture, and what the backend was shown is the layer's picture. The play,
 * box and replay tests check both after every step (gemlift-replay with
 * --check-pictures, the box harnesses in their idle hooks); any test may call
 * them. Each gives "" when its rule holds and otherwise says what differs,
 * where, and in which window or control.
 */
#pragma once

#include <string>

namespace plat::checks {

/* Every dialog and message box on the screen against the same box painted
   afresh in the state it is in now (its controls' checks, focus, texts, pressed
   look and default button): a control whose state changed without a repaint
   shows here. Nothing of the program runs but its dialog procedure's answer to
   the paint messages, and the real surface and its change list stay as they
   were. */
std::string boxes_match_their_state();

/* What the headless backend was shown, kept from the rectangles of its presents
   alone, against each visible top-level window's picture (its surface with an
   open pop-up menu over it); in Screen mode the picture presented against the
   composition of the screen area. A rectangle drawn and lost before it reached
   the backend shows here. The run must keep what was presented
   (headless::Options::keepPresented). */
std::string presented_matches_windows();

/* Both, the boxes first; "" when both hold. */
std::string pictures();

} // namespace plat::checks
