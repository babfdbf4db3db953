/*
 * DESCRIPTION: Reads the resource script (resources/gemlift.rc): a small subset
 * of the classic resource-script language, described at the top of that file.
 * Fills the menus, accelerator tables and dialog templates, and records the
 * picture statements for the picture reader.
 */
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/rc/rc.h"

namespace rc {

namespace {

/* ------------------------------------------------------------------------ */
/* Names a script may use for numbers: the layer's own constants            */
/* ------------------------------------------------------------------------ */

/* Taken from the platform header itself, so the script and the layer can never
   disagree about a style bit or a key code. */
#define RC_CONSTANT(n)                                                                                                 \
    {                                                                                                                  \
#n, static_cast < int64_t>(n)                                                                                  \
    }
// Lookup in term() matches case exactly, unlike the keywords, which are folded to upper case
// first: BS_GROUPBOX is found, bs_groupbox is an unknown name. A constant that a script is to use
// must have its own entry here, since the platform header alone does not make it visible to
// scripts.
const std::map<std::string, int64_t> kConstants = {
    RC_CONSTANT(WS_OVERLAPPED),
    RC_CONSTANT(WS_POPUP),
    RC_CONSTANT(WS_CHILD),
    RC_CONSTANT(WS_MINIMIZE),
    RC_CONSTANT(WS_VISIBLE),
    RC_CONSTANT(WS_DISABLED),
    RC_CONSTANT(WS_CAPTION),
    RC_CONSTANT(WS_BORDER),
    RC_CONSTANT(WS_DLGFRAME),
    RC_CONSTANT(WS_SYSMENU),
    RC_CONSTANT(WS_THICKFRAME),
    RC_CONSTANT(WS_GROUP),
    RC_CONSTANT(WS_TABSTOP),
    RC_CONSTANT(WS_MINIMIZEBOX),
    RC_CONSTANT(WS_MAXIMIZEBOX),
    RC_CONSTANT(DS_MODALFRAME),
    RC_CONSTANT(BS_PUSHBUTTON),
    RC_CONSTANT(BS_DEFPUSHBUTTON),
    RC_CONSTANT(BS_CHECKBOX),
    RC_CONSTANT(BS_AUTOCHECKBOX),
    RC_CONSTANT(BS_RADIOBUTTON),
    RC_CONSTANT(BS_GROUPBOX),
    RC_CONSTANT(BS_AUTORADIOBUTTON),
    RC_CONSTANT(SS_LEFT),
    RC_CONSTANT(SS_CENTER),
    RC_CONSTANT(SS_RIGHT),
    RC_CONSTANT(ES_LEFT),
    RC_CONSTANT(ES_AUTOHSCROLL),
    RC_CONSTANT(IDOK),
    RC_CONSTANT(IDCANCEL),
    RC_CONSTANT(VK_BACK),
    RC_CONSTANT(VK_TAB),
    RC_CONSTANT(VK_RETURN),
    RC_CONSTANT(VK_SHIFT),
    RC_CONSTANT(VK_CONTROL),
    RC_CONSTANT(VK_MENU),
    RC_CONSTANT(VK_ESCAPE),
    RC_CONSTANT(VK_SPACE),
    RC_CONSTANT(VK_END),
    RC_CONSTANT(VK_HOME),
    RC_CONSTANT(VK_LEFT),
    RC_CONSTANT(VK_UP),
    RC_CONSTANT(VK_RIGHT),
    RC_CONSTANT(VK_DOWN),
    RC_CONSTANT(VK_DELETE),
    RC_CONSTANT(VK_F1),
    RC_CONSTANT(VK_F2),
    RC_CONSTANT(VK_F3),
    RC_CONSTANT(VK_F4),
    RC_CONSTANT(VK_F10),
    RC_CONSTANT(VK_F12),
};
#undef RC_CONSTANT

/* ------------------------------------------------------------------------ */
/* Tokens                                                                   */
/* ------------------------------------------------------------------------ */

enum class Tok { Word, Number, String, Comma, Bar, Minus, Plus, LBrace, RBrace, End };

// One lexical unit with the line it starts on. A default-constructed token is already the End
// marker, and the lexer relies on this when it runs out of text.
struct Token {
    Tok kind = Tok::End;
    // Words keep their written case because constants are compared exactly; code that wants a
    // keyword or a resource name folds a copy with upper().
    std::string text; /* a word as written; a string with its escapes resolved */
    // Set for Number tokens only. The lexer keeps it within 0 to 0xFFFFFFFF; a sign is a separate
    // Minus token that the parser applies.
    int64_t value = 0;
    int line = 0;
};

std::string upper(std::string s)
{
    // The cast to unsigned char matters: toupper is undefined for negative values, which a byte
    // above 0x7F gives where char is signed.
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Turns the whole text into tokens in one forward pass. pos_ and line_ are the only moving state
// and are not reset, so an object serves for one run().
class Lexer {
public:
    Lexer(const std::string &text, const std::string &where) : text_(text), where_(where) {}

    std::vector<Token> run()
    {
        // The list closes with exactly one End token, even for an empty script. The parser depends
        // on that, because its peek() clamps to the last token.
        std::vector<Token> out;
        for (;;) {
            skip_space();
            Token t;
            // Taken after skip_space(), so the token carries the line where it begins and not the
            // line where the blank space before it began.
            t.line = line_;
            if (pos_ >= text_.size()) {
                out.push_back(t);
                return out;
            }
            char c = text_[pos_];
            if (c == '"') {
                t.kind = Tok::String;
                t.text = string_literal();
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                t.kind = Tok::Number;
                t.value = number();
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                t.kind = Tok::Word;
                while (pos_ < text_.size() &&
                       (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                    t.text += text_[pos_++];
            } else {
                // Step past the character before the switch, as each punctuation mark is a single
                // character; the other branches move pos_ themselves.
                ++pos_;
                switch (c) {
                case ',': t.kind = Tok::Comma; break;
                case '|': t.kind = Tok::Bar; break;
                case '-': t.kind = Tok::Minus; break;
                case '+': t.kind = Tok::Plus; break;
                case '{': t.kind = Tok::LBrace; break;
                case '}': t.kind = Tok::RBrace; break;
                default: fail(std::string("unexpected character '") + c + "'");
                }
            }
            out.push_back(std::move(t));
        }
    }

private:
    [[noreturn]] void fail(const std::string &what) const
    {
        throw Error(where_ + ":" + std::to_string(line_) + ": " + what);
    }

    // Skips blanks, line ends and both comment forms in one loop, since they may follow each other
    // in any mix. A carriage return counts as a blank, so scripts with CR LF line ends read the
    // same, and only the line feed advances the line count.
    void skip_space()
    {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (text_.compare(pos_, 2, "//") == 0) {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string::npos) fail("comment not closed");
                // Line ends inside the comment are jumped over, not walked, so they are counted
                // here; without this, later messages would name lines too far up.
                line_ += static_cast<int>(
                    std::count(text_.begin() + static_cast<long>(pos_), text_.begin() + static_cast<long>(end), '\n'));
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    /* "" stands for one double quote, as in the classic scripts; \t, \n and \\ are
       the only backslash escapes, so a stray backslash is caught, not guessed at. */
    std::string string_literal()
    {
        std::string s;
        // Passes the opening quote, which run() has only looked at.
        ++pos_;
        for (;;) {
            // A line end inside a string is an error, so a forgotten quote is reported on its own
            // line and does not swallow the statements below it.
            if (pos_ >= text_.size() || text_[pos_] == '\n') fail("string not closed on its line");
            char c = text_[pos_++];
            if (c == '"') {
                // Two quotes in a row add one quote and the string goes on; a lone quote ends it.
                // The literal "a""b" therefore yields a, one double quote and b.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    s += '"';
                    ++pos_;
                    continue;
                }
                return s;
            }
            if (c == '\\') {
                // With no character left after the backslash, the zero byte falls to the default
                // case and is reported as an unknown escape. A backslash before a quote is refused
                // in the same way; a quote is written by doubling it.
                char e = pos_ < text_.size() ? text_[pos_++] : '\0';
                switch (e) {
                case 't': s += '\t'; break;
                case 'n': s += '\n'; break;
                case '\\': s += '\\'; break;
                default: fail(std::string("unknown escape \\") + e + " in a string");
                }
                continue;
            }
            s += c;
        }
    }

    // Reads decimal or 0x digits, with an optional L suffix as in C. A leading zero does not mean
    // octal: 010 is ten.
    int64_t number()
    {
        size_t start = pos_;
        int base = 10;
        if (text_.compare(pos_, 2, "0x") == 0 || text_.compare(pos_, 2, "0X") == 0) {
            base = 16;
            pos_ += 2;
        }
        int64_t v = 0;
        size_t digits = 0;
        while (pos_ < text_.size()) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
            // Letters count as digits only in base 16. The character was lowered just above, so
            // 0xFf gives 15 * 16 + 15 = 255. Other characters give -1 and end the number.
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (base == 16 && c >= 'a' && c <= 'f')      ? c - 'a' + 10
                                                                : -1;
            if (d < 0) break;
            v = v * base + d;
            // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication
            // and the 64-bit value cannot overflow, however long the number is.
            if (v > 0xFFFFFFFFLL) fail("number too large: " + text_.substr(start, pos_ - start + 1));
            ++digits;
            ++pos_;
        }
        // Reached by a bare 0x with no hex digit behind it; a decimal number has at least the
        // digit that brought run() here.
        if (digits == 0) fail("number without digits");
        if (pos_ < text_.size() && (text_[pos_] == 'L' || text_[pos_] == 'l')) ++pos_;
        // A letter, digit or underscore straight after the number is refused, so that 12ab is an
        // error and not the number 12 followed by the word ab.
        if (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            fail("bad number " + text_.substr(start, pos_ - start + 1));
        return v;
    }

    // A reference, not a copy: the text must outlive the lexer. The tokens own their strings, so
    // they do not depend on it.
    const std::string &text_;
    std::string where_;
    size_t pos_ = 0;
    int line_ = 1;
};

/* ------------------------------------------------------------------------ */
/* Statements                                                               */
/* ------------------------------------------------------------------------ */

/* The default styles of the control statements; a style written in the statement
   replaces its default whole. */
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
// One row for each control statement that has its own keyword: the window class it stands for, the
// style used when the statement gives none, and whether a text comes before the id.
struct ControlKind {
    const char *keyword;
    const char *className;
    uint32_t style;
    bool hasText;
};
// The three text kinds start a group by default, while radio buttons and group boxes get neither
// WS_GROUP nor WS_TABSTOP. A script that wants those bits there has to write the full style,
// kChild bits included, because a written style is not merged with this one.
const ControlKind kControlKinds[] = {
    {"LTEXT", "STATIC", kChild | WS_GROUP | SS_LEFT, true},
    {"CTEXT", "STATIC", kChild | WS_GROUP | SS_CENTER, true},
    {"RTEXT", "STATIC", kChild | WS_GROUP | SS_RIGHT, true},
    {"PUSHBUTTON", "BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, true},
    {"DEFPUSHBUTTON", "BUTTON", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, true},
    {"AUTORADIOBUTTON", "BUTTON", kChild | BS_AUTORADIOBUTTON, true},
    {"AUTOCHECKBOX", "BUTTON", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, true},
    {"GROUPBOX", "BUTTON", kChild | BS_GROUPBOX, true},
    {"EDITTEXT", "EDIT", kChild | WS_BORDER | WS_TABSTOP | ES_LEFT, false},
};

// Recursive descent over the token list: statement() picks a method by resource type, and each
// method consumes its own tokens and appends to script_ once its resource is complete. The first
// error throws, so a caller gets either a full Script or none.
class Parser {
public:
    Parser(std::vector<Token> tokens, std::string where) : toks_(std::move(tokens)), where_(std::move(where)) {}

    Script run()
    {
        while (peek().kind != Tok::End) statement();
        // Moves the result out, so run() is meant to be called once for each parser.
        return std::move(script_);
    }

private:
    /* -- token access ---------------------------------------------------- */
    const Token &peek(size_t ahead = 0) const { return toks_[std::min(pos_ + ahead, toks_.size() - 1)]; }
    // Returns the current token and steps on, but stays on End, so reading past the end yields End
    // again. The reference stays good after later calls because toks_ is not changed after
    // construction; callers keep such references to report an error at an earlier token.
    const Token &next()
    {
        const Token &t = peek();
        if (pos_ < toks_.size() - 1) ++pos_;
        return t;
    }
    // Blames the token that is about to be read. When the fault lies in one already consumed,
    // fail_at() takes that token instead.
    [[noreturn]] void fail(const std::string &what) const { fail_at(peek(), what); }
    [[noreturn]] void fail_at(const Token &t, const std::string &what) const
    {
        throw Error(where_ + ":" + std::to_string(t.line) + ": " + what);
    }
    std::string here() const { return where_ + ":" + std::to_string(peek().line); }

    static std::string describe(const Token &t)
    {
        switch (t.kind) {
        case Tok::Word: return "'" + t.text + "'";
        case Tok::Number: return "the number " + std::to_string(t.value);
        case Tok::String: return "a string";
        case Tok::End: return "the end of the script";
        default: return "a punctuation mark";
        }
    }

    // The token is folded to upper case but w is not, so w must be passed in upper case. Strings
    // do not match, so a quoted "END" does not close a block.
    bool is_word(const char *w, size_t ahead = 0) const
    {
        const Token &t = peek(ahead);
        return t.kind == Tok::Word && upper(t.text) == w;
    }
    void expect_word(const char *w)
    {
        if (!is_word(w)) fail(std::string("expected ") + w + ", found " + describe(peek()));
        next();
    }
    void expect(Tok kind, const char *what)
    {
        if (peek().kind != kind) fail(std::string("expected ") + what + ", found " + describe(peek()));
        next();
    }
    // Consumes the token only when it matches, which lets callers test for optional parts without
    // having to step back.
    bool accept(Tok kind)
    {
        if (peek().kind != kind) return false;
        next();
        return true;
    }
    std::string string(const char *what)
    {
        if (peek().kind != Tok::String)
            fail(std::string("expected ") + what + " in double quotes, found " + describe(peek()));
        return next().text;
    }

    void begin()
    {
        if (accept(Tok::LBrace)) return;
        expect_word("BEGIN");
    }
    // Consumes the closing mark when it finds one, so loops call it once before each entry and
    // have nothing left to skip afterwards. Either closing form ends a block, whichever form
    // opened it.
    bool at_end_of_block()
    {
        if (accept(Tok::RBrace)) return true;
        if (is_word("END")) {
            next();
            return true;
        }
        // Without this check, the entry parser would run into End and complain about a bad entry
        // instead of the block left open.
        if (peek().kind == Tok::End) fail("block not closed with END");
        return false;
    }

    /* A number: terms joined by | or +, each a number or a known name, with an
       optional leading minus. */
    int64_t term()
    {
        // The minus belongs to this one term. It is not an operator between terms: 10 + -2 gives
        // 8, but in 10 - 2 the expression ends at 10 and the caller meets the minus.
        bool negative = accept(Tok::Minus);
        const Token &t = next();
        int64_t v = 0;
        if (t.kind == Tok::Number) {
            v = t.value;
        } else if (t.kind == Tok::Word) {
            auto it = kConstants.find(t.text);
            if (it == kConstants.end()) fail_at(t, "unknown name '" + t.text + "'");
            v = it->second;
        } else {
            fail_at(t, "expected a number, found " + describe(t));
        }
        return negative ? -v : v;
    }
    // Works strictly from left to right, with | and + at the same rank: 1 | 1 + 1 is (1 | 1) + 1 =
    // 2, whereas adding first would give 3.
    int64_t expression()
    {
        int64_t v = term();
        for (;;) {
            // The join is done in 32 bits, so a negative term turns into its two's complement
            // pattern: 0 | -1 gives 4294967295, which integer() then rejects for the ranges used
            // here.
            if (accept(Tok::Bar)) v = static_cast<int64_t>(static_cast<uint32_t>(v) | static_cast<uint32_t>(term()));
            else if (accept(Tok::Plus))
                v += term();
            else
                return v;
        }
    }
    // Both bounds are inclusive. The check runs on the 64-bit value before it is narrowed, so a
    // large number is reported and cannot wrap into the allowed range.
    int integer(int64_t lo, int64_t hi, const char *what)
    {
        // Remembered before the expression is consumed, so the message gives the line where the
        // value starts.
        const Token &at = peek();
        int64_t v = expression();
        if (v < lo || v > hi)
            fail_at(at, std::string(what) + " " + std::to_string(v) + " is out of range " + std::to_string(lo) +
                            " to " + std::to_string(hi));
        return static_cast<int>(v);
    }
    // Needs its own range check because a style may use bit 31, which does not fit the int that
    // integer() returns.
    uint32_t style()
    {
        const Token &at = peek();
        int64_t v = expression();
        if (v < 0 || v > 0xFFFFFFFFLL) fail_at(at, "style out of range");
        return static_cast<uint32_t>(v);
    }
    void comma() { expect(Tok::Comma, "a comma"); }

    /* -- top level ----------------------------------------------------------- */
    void statement()
    {
        // The first token is taken as the name whatever it says, so a keyword such as MENU can
        // itself name a resource; only the second token is read as the type.
        const Token &nameTok = next();
        std::string name;
        // -1 marks a resource without a number. Script numbers start at 1, so the two cannot be
        // confused.
        int number = -1;
        if (nameTok.kind == Tok::Word) {
            // Folding here makes resource names independent of case, and the plain comparisons in
            // check_unique(), dialog() and face() rely on it.
            name = upper(nameTok.text);
        } else if (nameTok.kind == Tok::Number) {
            if (nameTok.value < 1 || nameTok.value > 0xFFFF) fail_at(nameTok, "a resource number must be 1 to 65535");
            number = static_cast<int>(nameTok.value);
        } else if (nameTok.kind == Tok::String) {
            name = nameTok.text; /* PICTUREFILE's output name */
        } else {
            fail_at(nameTok, "expected a resource name, found " + describe(nameTok));
        }
        if (peek().kind != Tok::Word) fail("expected a resource type after the name, found " + describe(peek()));
        std::string type = upper(next().text);
        if (nameTok.kind == Tok::String && type != "PICTUREFILE")
            fail_at(nameTok, "only a PICTUREFILE is named by a file name in quotes");
        // The other resource kinds have no field for a number; without this check such a resource
        // would be stored with an empty name.
        if (number >= 0 && type != "DIALOG") fail_at(nameTok, "only dialogs are numbered; name this " + type);

        if (type == "MENU") menu(name);
        else if (type == "ACCELERATORS")
            accelerators(name);
        else if (type == "DIALOG")
            dialog(name, number);
        else if (type == "BITMAP" || type == "CURSOR" || type == "ICON" || type == "PICTUREFILE")
            picture(type, name);
        else if (type == "FONT")
            face(name);
        else
            fail_at(nameTok, "unknown resource type " + type);
    }

    // Compares names exactly and within one kind only, so a menu and an accelerator table may
    // share a name. It runs before the block is parsed, so a duplicate is reported near its head.
    template <class T> void check_unique(const std::vector<T> &list, const std::string &name, const char *kind)
    {
        for (const T &e : list)
            if (e.name == name) fail(std::string("a second ") + kind + " named " + name);
    }

    /* -- MENU ------------------------------------------------------------------- */
    void menu(const std::string &name)
    {
        check_unique(script_.table.menus, name, "menu");
        plat::res::Menu m;
        m.name = name;
        // The flag says that these entries sit on the bar itself, where only pop-ups are accepted.
        m.items = menu_items(true);
        if (m.items.empty()) fail("menu " + name + " is empty");
        script_.table.menus.push_back(std::move(m));
    }
    // Reads one block of entries and calls itself for each POPUP, so pop-ups nest as deeply as the
    // script does. Order is kept as written.
    std::vector<plat::res::MenuItem> menu_items(bool bar)
    {
        std::vector<plat::res::MenuItem> items;
        begin();
        while (!at_end_of_block()) {
            plat::res::MenuItem item;
            if (is_word("POPUP")) {
                next();
                item.text = string("the pop-up's title");
                // Inside a pop-up the flag is false, which is what allows MENUITEM there; a
                // further POPUP is allowed at either level.
                item.popup = menu_items(false);
                if (item.popup.empty()) fail("pop-up \"" + item.text + "\" is empty");
            } else if (is_word("MENUITEM")) {
                next();
                // Tested before SEPARATOR is looked at, so a separator on the bar is refused as
                // well.
                if (bar) fail("a MENUITEM on the menu bar itself: put it in a POPUP");
                if (is_word("SEPARATOR")) {
                    next();
                    item.separator = true;
                } else {
                    item.text = string("the item's text");
                    comma();
                    item.id = static_cast<uint16_t>(integer(0, 0xFFFF, "command"));
                }
            } else {
                fail("expected POPUP, MENUITEM or END, found " + describe(peek()));
            }
            items.push_back(std::move(item));
        }
        return items;
    }

    /* -- ACCELERATORS ---------------------------------------------------------- */
    void accelerators(const std::string &name)
    {
        check_unique(script_.table.accels, name, "accelerator table");
        plat::res::AccelTable table;
        table.name = name;
        begin();
        while (!at_end_of_block()) {
            plat::res::Accel a;
            // Kept for the checks after the options, which are about the whole entry and should
            // name its first line.
            const Token &at = peek();
            bool character = false;
            if (peek().kind == Tok::String) {
                /* "a" is that character; "^A" is Ctrl+A as a character code. */
                std::string s = next().text;
                if (s.size() == 1) {
                    // The cast keeps a byte above 0x7F in the range 128 to 255; a signed char
                    // would otherwise be sign-extended into a large key value. Escapes are
                    // resolved by now, so "\t" is one character, 9.
                    a.key = static_cast<unsigned char>(s[0]);
                } else if (s.size() == 2 && s[0] == '^' && std::isalpha(static_cast<unsigned char>(s[1]))) {
                    // '@' is the code just before 'A', so "^A" gives 65 - 64 = 1 and "^z" gives 90
                    // - 64 = 26. The result is a character code, which is why CONTROL is not set
                    // in the flags.
                    a.key = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(s[1])) - '@');
                } else {
                    fail_at(at, "an accelerator key in quotes is one character or ^ and a letter");
                }
                character = true;
            } else {
                a.key = static_cast<uint16_t>(integer(1, 0xFFFF, "key"));
            }
            comma();
            a.command = static_cast<uint16_t>(integer(0, 0xFFFF, "command"));
            bool virtkey = false, ascii = false;
            // Options may come in any order and may be repeated, so whether they fit together can
            // be judged only after the loop.
            while (accept(Tok::Comma)) {
                if (peek().kind != Tok::Word) fail("expected VIRTKEY, ASCII, NOINVERT, SHIFT, CONTROL or ALT");
                const Token &optionTok = next();
                std::string option = upper(optionTok.text);
                if (option == "VIRTKEY") virtkey = true;
                else if (option == "ASCII")
                    ascii = true;
                else if (option == "NOINVERT")
                    a.flags |= FNOINVERT;
                else if (option == "SHIFT")
                    a.flags |= FSHIFT;
                else if (option == "CONTROL")
                    a.flags |= FCONTROL;
                else if (option == "ALT")
                    a.flags |= FALT;
                else
                    fail_at(optionTok, "unknown accelerator option " + option);
            }
            // A quoted key holds a character code and VIRTKEY wants a key code; the two number
            // ranges overlap, so mixing them would silently name a different key.
            if (virtkey && (ascii || character))
                fail_at(at, "an accelerator is either VIRTKEY or a character, not both");
            // ALT and NOINVERT are left out of this test and remain allowed for character entries.
            // ASCII itself sets no flag: an entry without FVIRTKEY already is a character entry.
            if (!virtkey && (a.flags & (FSHIFT | FCONTROL)))
                fail_at(at, "SHIFT and CONTROL apply to VIRTKEY accelerators only");
            if (virtkey) a.flags |= FVIRTKEY;
            table.entries.push_back(a);
        }
        script_.table.accels.push_back(std::move(table));
    }

    /* -- DIALOG ------------------------------------------------------------------ */
    void dialog(const std::string &name, int number)
    {
        // Both guards are needed: named dialogs share the number -1 and numbered ones share the
        // empty name, so comparing without them would make two unrelated dialogs look alike.
        for (const plat::res::Dialog &d : script_.table.dialogs)
            if ((number >= 0 && d.number == number) || (!name.empty() && d.name == name))
                fail("a second dialog " + (name.empty() ? std::to_string(number) : name));
        plat::res::Dialog d;
        d.name = name;
        d.number = number;
        d.x = integer(-32768, 32767, "x");
        comma();
        d.y = integer(-32768, 32767, "y");
        comma();
        d.cx = integer(1, 32767, "width");
        comma();
        d.cy = integer(1, 32767, "height");
        // Stands only when no STYLE line follows; STYLE replaces it whole, so a script that writes
        // one must repeat the bits it wants to keep.
        d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        // STYLE, CAPTION and FONT are each optional and come in any order before the block; if one
        // is repeated, the later value wins. The first other word ends the loop and is left for
        // begin().
        for (;;) {
            if (is_word("STYLE")) {
                next();
                d.style = style();
            } else if (is_word("CAPTION")) {
                next();
                d.caption = string("the caption");
            } else if (is_word("FONT")) {
                next();
                d.fontPoints = integer(1, 72, "font size");
                comma();
                d.fontName = string("the font's name");
            } else {
                break;
            }
        }
        begin();
        while (!at_end_of_block()) d.controls.push_back(control());
        script_.table.dialogs.push_back(std::move(d));
    }

    // The box that both control forms share, read as x, y, width, height. A width or height of 0
    // is accepted here, while a dialog itself must be at least 1 by 1.
    void control_box(plat::res::DialogControl &c)
    {
        c.x = integer(-32768, 32767, "x");
        comma();
        c.y = integer(-32768, 32767, "y");
        comma();
        c.cx = integer(0, 32767, "width");
        comma();
        c.cy = integer(0, 32767, "height");
    }

    plat::res::DialogControl control()
    {
        plat::res::DialogControl c;
        if (peek().kind != Tok::Word) fail("expected a control statement, found " + describe(peek()));
        std::string keyword = upper(next().text);
        if (keyword == "CONTROL") {
            /* CONTROL text, id, class, style, x, y, cx, cy */
            c.text = string("the control's text");
            comma();
            // The range takes in both readings of a 16-bit id, so the customary -1 for a control
            // that needs no id can be written as it is.
            c.id = integer(-32768, 65535, "control id");
            comma();
            // Folded to upper case so that "Button" gives the same class name as the keyword
            // table's "BUTTON".
            c.className = upper(string("the control's class"));
            comma();
            // Required in this form and taken as written: kChild is not added, so the script must
            // give WS_CHILD and WS_VISIBLE itself.
            c.style = style();
            comma();
            control_box(c);
            return c;
        }
        for (const ControlKind &k : kControlKinds) {
            if (keyword != k.keyword) continue;
            c.className = k.className;
            c.style = k.style;
            // EDITTEXT is the one kind without a text, so its statement goes straight from the
            // keyword to the id.
            if (k.hasText) {
                c.text = string("the control's text");
                comma();
            }
            c.id = integer(-32768, 65535, "control id");
            comma();
            control_box(c);
            // A comma after the height is the only sign that a style follows. LTEXT "Name", -1, 4,
            // 6, 40, 8 keeps the table's style; with , WS_CHILD added, the style is WS_CHILD
            // alone, without the visible, group and alignment bits.
            if (accept(Tok::Comma)) c.style = style();
            return c;
        }
        // The keyword is already consumed, so the token before pos_ is the one to blame. pos_ is
        // at least 1 here, as a Word is not the last token and next() has moved past it.
        fail_at(toks_[pos_ - 1], "unknown control statement " + keyword);
    }

    /* -- pictures ------------------------------------------------------------- */
    void picture(const std::string &type, const std::string &name)
    {
        PictureDecl p;
        // Name and type are consumed by now, so this records the line of the source file's name,
        // to be used in later messages about the picture.
        p.where = here();
        p.name = name;
        p.source = string("the picture's XPM file");
        if (type == "BITMAP") {
            /* name BITMAP "file" width, height, colours */
            p.kind = PictureKind::Bitmap;
            p.width = integer(1, 4096, "width");
            comma();
            p.height = integer(1, 4096, "height");
            comma();
            p.colours = integer(2, 16, "colours");
            // integer() can check only a range, so the values 3 to 15 have to be ruled out
            // separately.
            if (p.colours != 2 && p.colours != 16) fail("a bitmap has 2 or 16 colours");
        } else if (type == "CURSOR") {
            /* name CURSOR "file" hotX, hotY: always 32 x 32, black, white and None */
            p.kind = PictureKind::Cursor;
            p.width = p.height = 32;
            p.colours = 2;
            // 0 to 31 keeps the hot spot on a pixel of the 32 by 32 picture.
            p.hotX = integer(0, 31, "hot spot x");
            comma();
            p.hotY = integer(0, 31, "hot spot y");
        } else if (type == "ICON") {
            p.kind = PictureKind::Icon;
            // colours is not set here and keeps the declaration's default of 16.
            p.width = p.height = 32;
        } else {
            /* "file.bmp" PICTUREFILE "file.xpm" width, height */
            p.kind = PictureKind::PictureFile;
            // The name becomes an output file name, so separators are refused, and so is a leading
            // dot, which also rules out the names . and .. themselves.
            if (name.empty() || name.find_first_of("/\\") != std::string::npos || name[0] == '.')
                fail("a picture file's name is a plain file name, without folders");
            p.width = integer(1, 4096, "width");
            comma();
            p.height = integer(1, 4096, "height");
        }
        // Unique within its kind only, so a bitmap and a cursor may share a name. Case is ignored
        // because quoted names keep theirs: "Asp.bmp" and "asp.bmp" would be the same file on a
        // file system that ignores case.
        for (const PictureDecl &q : script_.pictures)
            if (q.kind == p.kind && upper(q.name) == upper(p.name)) fail("a second picture named " + name);
        script_.pictures.push_back(std::move(p));
    }

    /* -- faces ---------------------------------------------------------------- */
    void face(const std::string &name)
    {
        /* name FONT "file.bdf" baseX, baseY */
        FaceDecl f;
        f.where = here();
        f.name = name;
        f.source = string("the face's BDF file");
        // Only the range is checked here. The BDF file is not opened while the script is parsed,
        // so whether the cell height agrees with the second base unit is settled when the face is
        // made.
        f.baseX = integer(1, 64, "base unit x");
        comma();
        f.baseY = integer(1, 64, "base unit y");
        for (const FaceDecl &g : script_.faces)
            if (g.name == f.name) fail("a second face named " + name);
        script_.faces.push_back(std::move(f));
    }

    std::vector<Token> toks_;
    std::string where_;
    size_t pos_ = 0;
    Script script_;
};

} // namespace

// The whole text is split into tokens before parsing starts, so a bad character near the end is
// reported ahead of a grammar error near the top.
Script parse_script(const std::string &text, const std::string &where)
{
    Lexer lexer(text, where);
    Parser parser(lexer.run(), where);
    return parser.run();
}

Script read_script(const std::string &path)
{
    // Opened in binary so that the bytes arrive unchanged on each platform; the lexer copes with
    // carriage returns itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path + ": cannot open the resource script");
    std::ostringstream text;
    text << in.rdbuf();
    // The path serves as the message prefix, so errors read as path, line and text. Pictures and
    // faces are still only declared in the result and have to be loaded afterwards.
    return parse_script(text.str(), path);
}

} // namespace rc
