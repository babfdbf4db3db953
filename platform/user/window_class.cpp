/*
 * DESCRIPTION: Window classes: the program's and the layer's own (its controls'
 * and boxes'), registered once each, and found by name (in any case) or by atom
 * (user_internal.h: same_name, find_class).
 */
#include <cctype>

#include "platform/user/user_internal.h"

namespace plat::wm {

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::shared_ptr<WindowClass> find_class(LPCSTR name)
{
    if (name == nullptr) return nullptr;
    for (auto &c : state().classes) {
        if (IS_INTRESOURCE(name) ? c->atom == ATOM(uintptr_t(name)) : same_name(c->name, name)) return c;
    }
    return nullptr;
}

namespace {

ATOM add_class(const WNDCLASS *wc, bool system)
{
    if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr ||
        IS_INTRESOURCE(wc->lpszClassName) || *wc->lpszClassName == '\0')
        return 0;
    if (auto existing = find_class(wc->lpszClassName)) return system && existing->system ? existing->atom : 0;
    auto c = std::make_shared<WindowClass>();
    static ATOM lastAtom = 0xC000; /* class atoms live above the resource numbers */
    c->atom = ++lastAtom;
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->brush = wc->hbrBackground;
    if (wc->lpszMenuName != nullptr) {
        if (IS_INTRESOURCE(wc->lpszMenuName)) c->menuNumber = WORD(uintptr_t(wc->lpszMenuName));
        else
            c->menuName = wc->lpszMenuName;
    }
    c->system = system;
    state().classes.push_back(c);
    return c->atom;
}

} // namespace

ATOM register_system_class(const WNDCLASS &wc) { return add_class(&wc, true); }

} // namespace plat::wm

using namespace plat::wm;

ATOM RegisterClass(const WNDCLASS *wc) { return add_class(wc, false); }
