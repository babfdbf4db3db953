/*
 * DESCRIPTION: Accelerator tables: LoadAccelerators hands out a handle for a table
 * of the compiled resources; TranslateAccelerator turns a matching key into the
 * table's WM_COMMAND, with the owning menu title inverted while it runs.
 */
#include <map>

#include "platform/user/user_internal.h"

namespace plat::wm {
namespace {

struct AccelObject {
    const res::AccelTable *table = nullptr;
};

struct Accels {
    HandleTable<AccelObject> tables{Kind::Accel};
    std::map<const res::AccelTable *, HACCEL> handleOf;
};

Accels &accels()
{
    static Accels a;
    return a;
}

bool modifiers_match(uint8_t flags, unsigned mods)
{
    return ((flags & FSHIFT) != 0) == ((mods & kModShift) != 0) &&
           ((flags & FCONTROL) != 0) == ((mods & kModCtrl) != 0) && ((flags & FALT) != 0) == ((mods & kModAlt) != 0);
}

bool entry_matches(const res::Accel &e, const MSG &msg, unsigned mods)
{
    if (e.flags & FVIRTKEY)
        return (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == e.key &&
               modifiers_match(e.flags, mods);
    /* A character entry matches the character typed (with Alt: the system character). */
    UINT wanted = (e.flags & FALT) ? WM_SYSCHAR : WM_CHAR;
    return msg.message == wanted && msg.wParam == e.key;
}

} // namespace

void reset_accelerators()
{
    accels().tables.clear();
    accels().handleOf.clear();
}

} // namespace plat::wm

using namespace plat;
using namespace plat::wm;

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name)
{
    const res::AccelTable *t = res::find_accels(name);
    if (t == nullptr) return nullptr;
    Accels &a = accels();
    auto found = a.handleOf.find(t);
    if (found != a.handleOf.end()) return found->second;
    HACCEL h = HACCEL(a.tables.add(std::make_unique<AccelObject>(AccelObject{t})));
    a.handleOf[t] = h;
    return h;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG *msg)
{
    /* Only keys and characters can match an entry: every other message (a
       timer's, eighteen times a second) goes on without a look at the handles. */
    if (msg == nullptr || !(msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN || msg->message == WM_CHAR ||
                            msg->message == WM_SYSCHAR))
        return 0;
    AccelObject *o = accels().tables.get(table);
    Window *w = get(hwnd);
    if (o == nullptr || w == nullptr || msg == nullptr || !w->enabled) return 0;
    for (const res::Accel &e : o->table->entries) {
        if (!entry_matches(e, *msg, state().mods)) continue;
        int title = -1;
        if (w->menuBar && !(e.flags & FNOINVERT)) title = menu_title_of_command(*w, e.command);
        if (title >= 0) menu_flash(*w, title);
        call_proc(hwnd, WM_COMMAND, e.command, MAKELPARAM(0, 1));
        if (Window *still = get(hwnd); still != nullptr && title >= 0) menu_flash(*still, -1);
        return 1;
    }
    return 0;
}
