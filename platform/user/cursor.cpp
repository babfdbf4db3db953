/*
 * DESCRIPTION: Cursors, icons, the beep and procedure instances. A cursor handle
 * stands for a cursor resource or one of the two system cursors; SetCursor keeps
 * the current one, and the backend is told when the loop next shows the screen,
 * so a cursor set and set back within one message never flickers.
 */
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/user/user_internal.h"

namespace plat::wm {

namespace {

// Hands out handles for cursors and icons and tracks which cursor should be on screen. The load
// functions cache handles by resource, so loading the same one again returns the same handle until
// reset_cursors. Setting a cursor merely records it in the shared state; flush_cursor later
// compares it with the last one shown and calls the backend if they differ.
struct CursorObject {
    const res::Cursor *resource = nullptr; /* nullptr: a system cursor */
    SystemCursor system = SystemCursor::Arrow;
    std::string name;
};

struct IconObject {
    const res::Icon *resource = nullptr; /* nullptr: the system's application icon */
};

struct Cursors {
    HandleTable<CursorObject> cursors{Kind::Cursor};
    HandleTable<IconObject> icons{Kind::Icon};
    // Keyed by the resource's address; entries must not outlive the handle tables they point into.
    std::map<const void *, HCURSOR> cursorOf;
    std::map<const void *, HICON> iconOf;
    HCURSOR arrow = nullptr, wait = nullptr;
};

Cursors &cursors()
{
    static Cursors c;
    return c;
}

std::string lower(std::string s)
{
    // The cast keeps bytes above 0x7F from reaching tolower as negative values, which is undefined
    // behaviour.
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

HCURSOR system_cursor(SystemCursor which)
{
    Cursors &c = cursors();
    // A reference, so the handle created below is stored in the shared struct and found on the
    // next call.
    HCURSOR &slot = which == SystemCursor::Arrow ? c.arrow : c.wait;
    if (slot == nullptr) {
        auto object = std::make_unique<CursorObject>();
        object->system = which;
        object->name = which == SystemCursor::Arrow ? "arrow" : "wait";
        slot = HCURSOR(c.cursors.add(std::move(object)));
    }
    return slot;
}

} // namespace

HCURSOR arrow_cursor() { return system_cursor(SystemCursor::Arrow); }

std::string cursor_name(HCURSOR cursor)
{
    if (cursor == nullptr) return "none";
    CursorObject *o = cursors().cursors.get(cursor);
    return o ? o->name : "none";
}

void reset_cursors()
{
    Cursors &c = cursors();
    // Tables, maps and system slots are emptied together, or a later load would return a handle
    // whose object is gone. The arrow is requested after that, so it gets a fresh handle.
    c.cursors.clear();
    c.icons.clear();
    c.cursorOf.clear();
    c.iconOf.clear();
    c.arrow = c.wait = nullptr;
    State &s = state();
    s.cursor = arrow_cursor();
    s.shownCursor = nullptr;
    s.cursorKnown = false;
}

void set_cursor_internal(HCURSOR cursor) { state().cursor = cursor; }

void flush_cursor()
{
    State &s = state();
    // Null is a legitimate cursor, so shownCursor alone cannot say that nothing was sent yet;
    // cursorKnown does, and clearing it forces the next flush through.
    if (s.cursorKnown && s.shownCursor == s.cursor) return;
    s.shownCursor = s.cursor;
    s.cursorKnown = true;
    CursorObject *o = cursors().cursors.get(s.cursor);
    if (o == nullptr) backend().set_cursor(nullptr);
    else if (o->resource != nullptr)
        backend().set_cursor(o->resource);
    else
        backend().set_system_cursor(o->system);
}

const res::Icon *icon_resource(HICON icon)
{
    // Null comes back both for the application icon and for an unknown handle.
    IconObject *o = cursors().icons.get(icon);
    return o ? o->resource : nullptr;
}

} // namespace plat::wm

using namespace plat;
using namespace plat::wm;

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    if (name == nullptr) return nullptr;
    if (instance == nullptr) {
        // The system names are matched by pointer value, not by their characters.
        if (name == IDC_ARROW) return system_cursor(SystemCursor::Arrow);
        if (name == IDC_WAIT) return system_cursor(SystemCursor::Wait);
        return nullptr;
    }
    const res::Cursor *r = res::find_cursor(name);
    if (r == nullptr) return nullptr;
    Cursors &c = cursors();
    auto found = c.cursorOf.find(r);
    if (found != c.cursorOf.end()) return found->second;
    auto object = std::make_unique<CursorObject>();
    object->resource = r;
    object->name = lower(r->name);
    HCURSOR h = HCURSOR(c.cursors.add(std::move(object)));
    c.cursorOf[r] = h;
    return h;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    State &s = state();
    HCURSOR previous = s.cursor;
    // Null is accepted as a cursor; a handle the table does not know leaves the current one in
    // place.
    if (cursor != nullptr && cursors().cursors.get(cursor) == nullptr) return previous;
    s.cursor = cursor;
    return previous;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    if (name == nullptr) return nullptr;
    Cursors &c = cursors();
    const res::Icon *r = nullptr;
    if (instance != nullptr) {
        r = res::find_icon(name);
        if (r == nullptr) return nullptr;
    } else if (name != IDI_APPLICATION) {
        return nullptr;
    }
    // For the application icon r is still null, and null serves as its key, so it too is created
    // once.
    auto found = c.iconOf.find(r);
    if (found != c.iconOf.end()) return found->second;
    auto object = std::make_unique<IconObject>();
    object->resource = r;
    HICON h = HICON(c.icons.add(std::move(object)));
    c.iconOf[r] = h;
    return h;
}

void MessageBeep(UINT) { backend().beep(); }

// The procedure itself is returned and nothing is allocated, which leaves FreeProcInstance nothing
// to release.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) { return proc; }

void FreeProcInstance(FARPROC) {}
