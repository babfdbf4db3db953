/*
 * DESCRIPTION: Finding the program's resources by the name the program passes:
 * text in any case, or a MAKEINTRESOURCE number for a numbered dialog. The table
 * itself is generated from resources/gemlift.rc by the resource compiler.
 * Called by LoadBitmap, LoadCursor, LoadIcon, LoadAccelerators, DialogBox, the
 * menu bar and the text faces.
 */
#include <cctype>

#include "platform/internal/resource.h"

namespace plat::res {

namespace {

bool same_name(const std::string &stored, const char *asked)
{
    size_t i = 0;
    for (; asked[i] != '\0'; ++i) {
        if (i >= stored.size() ||
            std::toupper(static_cast<unsigned char>(stored[i])) != std::toupper(static_cast<unsigned char>(asked[i])))
            return false;
    }
    return i == stored.size();
}

/* A number names nothing but a numbered dialog; a null name names nothing. */
template <class T> const T *find_named(const std::vector<T> &list, LPCSTR name)
{
    if (name == nullptr || IS_INTRESOURCE(name)) return nullptr;
    for (const T &entry : list)
        if (same_name(entry.name, name)) return &entry;
    return nullptr;
}

} // namespace

const Menu *find_menu(LPCSTR name) { return find_named(table().menus, name); }
const AccelTable *find_accels(LPCSTR name) { return find_named(table().accels, name); }
const Bitmap *find_bitmap(LPCSTR name) { return find_named(table().bitmaps, name); }
const Cursor *find_cursor(LPCSTR name) { return find_named(table().cursors, name); }
const Icon *find_icon(LPCSTR name) { return find_named(table().icons, name); }
const Face *find_face(LPCSTR name) { return find_named(table().faces, name); }

const Dialog *find_dialog(LPCSTR name)
{
    if (name == nullptr) return nullptr;
    const std::vector<Dialog> &dialogs = table().dialogs;
    if (IS_INTRESOURCE(name)) {
        int number = static_cast<int>(reinterpret_cast<uintptr_t>(name));
        for (const Dialog &d : dialogs)
            if (d.number == number) return &d;
        return nullptr;
    }
    /* "#400" is the text form of number 400, as the platform accepts it. */
    if (name[0] == '#' && name[1] != '\0') {
        int number = 0;
        for (const char *p = name + 1; *p != '\0'; ++p) {
            if (*p < '0' || *p > '9') return nullptr;
            number = number * 10 + (*p - '0');
            if (number > 0xFFFF) return nullptr;
        }
        return find_dialog(MAKEINTRESOURCE(number));
    }
    for (const Dialog &d : dialogs)
        if (d.number < 0 && same_name(d.name, name)) return &d;
    return nullptr;
}

} // namespace plat::res
