/*
 * DESCRIPTION: gemlift-rc, the resource compiler run by the build:
 *   gemlift-rc SCRIPT [--cpp FILE] [--pictures DIR] [--contact-sheet FILE.png]
 *              [--icon-png SIZE FILE]...
 * Reads the resource script and every picture and face it names (paths relative
 * to the script's folder), checks them, and writes the C++ resource table, the
 * picture files of the About box and, on request, a contact sheet of every
 * picture and the icon "funicon" as SIZE x SIZE PNG files for the desktop.
 * Any fault stops the build with a message naming the file at fault.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/rc/icon_png.h"
#include "tools/rc/rc.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: gemlift-rc SCRIPT [--cpp FILE] [--pictures DIR] [--contact-sheet FILE.png]\n"
                         "                  [--icon-png SIZE FILE]...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string script, cpp, pictures, sheet;
    struct IconPng {
        int size;
        std::string path;
    };
    std::vector<IconPng> iconPngs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (a == "--cpp") {
            if (!value(cpp)) return usage();
        } else if (a == "--pictures") {
            if (!value(pictures)) return usage();
        } else if (a == "--contact-sheet") {
            if (!value(sheet)) return usage();
        } else if (a == "--icon-png") {
            std::string size, path;
            if (!value(size) || !value(path)) return usage();
            char *end = nullptr;
            long n = std::strtol(size.c_str(), &end, 10);
            if (size.empty() || *end != '\0' || n <= 0 || n > 4096) return usage();
            iconPngs.push_back({static_cast<int>(n), path});
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (script.empty()) {
            script = a;
        } else {
            return usage();
        }
    }
    if (script.empty()) return usage();

    try {
        namespace fs = std::filesystem;
        rc::Script s = rc::read_script(script);
        rc::load_pictures(s, fs::path(script).parent_path().string());
        rc::load_faces(s, fs::path(script).parent_path().string());
        if (!cpp.empty()) rc::write_file(cpp, rc::emit_cpp(s.table, fs::path(script).filename().string()));
        if (!pictures.empty())
            for (const rc::PictureFile &f : s.pictureFiles) {
                std::vector<uint8_t> bytes = rc::dib_file(f.bitmap);
                rc::write_file((fs::path(pictures) / f.fileName).string(), std::string(bytes.begin(), bytes.end()));
            }
        if (!sheet.empty()) rc::write_contact_sheet(s, sheet);
        for (const IconPng &icon : iconPngs) rc::write_icon_png(s, "funicon", icon.size, icon.path);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gemlift-rc: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
