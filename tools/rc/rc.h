/*
 * DESCRIPTION: The resource compiler gemlift-rc: what its parts share. The script
 * reader fills a Script (the menus, accelerators and dialogs in the layer's own
 * resource structures, plus the pictures the script names); the picture reader
 * turns XPM files into checked bitmaps, cursors, icons and picture files; the
 * face reader turns BDF files into checked bitmap faces; the writers emit the C++
 * table, the bitmap files and the contact sheet.
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/internal/resource.h"

namespace rc {

/* Every failure of the compiler: the message names the file (and line) at fault. */
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/* ------------------------------------------------------------------------ */
/* Pictures                                                                 */
/* ------------------------------------------------------------------------ */

/* One picture as its XPM file gives it: one colour per pixel, rows top-down. */
struct Xpm {
    std::string path;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;     /* 0x00RRGGBB */
    std::vector<uint8_t> transparent; /* 1 where the colour is None */
};

Xpm read_xpm(const std::string &path);

/* The 16 colours of the standard palette, in palette order, and the two of a
   monochrome bitmap. */
extern const std::vector<uint32_t> kPalette16;
extern const std::vector<uint32_t> kPalette2;

enum class PictureKind { Bitmap, Cursor, Icon, PictureFile };

/* A picture statement of the script, with what it declares about the file. */
struct PictureDecl {
    PictureKind kind = PictureKind::Bitmap;
    std::string name;   /* resource name in upper case; the output name of a picture file */
    std::string source; /* the XPM file, relative to the script's folder */
    int width = 0, height = 0;
    int colours = 16; /* 16 or 2 */
    int hotX = 0, hotY = 0;
    std::string where; /* "gemlift.rc:12", for messages */
};

/* A picture file written beside the program: a 4-bit device-independent bitmap. */
struct PictureFile {
    std::string fileName; /* "asp.bmp" */
    plat::res::Bitmap bitmap;
};

/* Checks a picture against its declaration and converts it; throws Error naming the
   file when the size, the depth or a colour is not what the declaration allows. */
plat::res::Bitmap make_bitmap(const PictureDecl &decl, const Xpm &xpm);
plat::res::Cursor make_cursor(const PictureDecl &decl, const Xpm &xpm);
plat::res::Icon make_icon(const PictureDecl &decl, const Xpm &xpm);

/* The bytes of a Windows bitmap file: 14-byte file header, 40-byte information
   header, colour table, bottom-up rows padded to 4 bytes. */
std::vector<uint8_t> dib_file(const plat::res::Bitmap &bitmap);

/* ------------------------------------------------------------------------ */
/* Faces                                                                    */
/* ------------------------------------------------------------------------ */

/* A FONT statement of the script: a bitmap face from a BDF file, with the dialog
   base units it gives; the cell's height is the second base unit. */
struct FaceDecl {
    std::string name;   /* resource name in upper case */
    std::string source; /* the BDF file, relative to the script's folder */
    int baseX = 0, baseY = 0;
    std::string where; /* "gemlift.rc:12", for messages */
};

/* Reads a BDF face (the source text `text`, named `path` in messages) and checks
   it against its declaration: the Windows-1252 code page, one glyph for every
   byte from 0x20 to 0xFF, a cell as tall as the declared base unit, and every
   glyph's pixels inside its cell. Throws Error naming the file and line. */
plat::res::Face make_face(const FaceDecl &decl, const std::string &text, const std::string &path);

/* ------------------------------------------------------------------------ */
/* The script                                                               */
/* ------------------------------------------------------------------------ */

struct Script {
    plat::res::Table table;            /* menus, accelerators, dialogs, then the pictures */
    std::vector<PictureDecl> pictures; /* in script order */
    std::vector<FaceDecl> faces;       /* in script order */
    std::vector<PictureFile> pictureFiles;
};

/* Parses the script text; `where` names it in messages. Pictures are declared
   only: load_pictures reads them. */
Script parse_script(const std::string &text, const std::string &where);
Script read_script(const std::string &path);

/* Reads every declared picture (paths relative to baseDir) into the table and the
   picture files. */
void load_pictures(Script &script, const std::string &baseDir);

/* Reads every declared face (paths relative to baseDir) into the table. */
void load_faces(Script &script, const std::string &baseDir);

/* ------------------------------------------------------------------------ */
/* Writers                                                                  */
/* ------------------------------------------------------------------------ */

std::string emit_cpp(const plat::res::Table &table, const std::string &scriptName);

/* A PNG of every picture at 4x: bitmaps, cursors on a checker background with the
   hot spot marked, the icon, the picture files. */
void write_contact_sheet(const Script &script, const std::string &path);

/* Writes bytes to path, replacing what was there; throws Error when it cannot. */
void write_file(const std::string &path, const std::string &bytes);

/* Writes 0x00RRGGBB (or, with alpha, 0xAARRGGBB) pixels, rows top-down, as a PNG
   file (platform/png); throws Error naming what was written when it cannot. */
void write_png(const std::string &path, int width, int height, bool alpha, const std::vector<uint32_t> &pixels,
               const std::string &what);

} // namespace rc
