/*
 * DESCRIPTION: The small JSON reader of the tests.
 */
#include "support/json.h"

#include <cstdlib>

namespace testjson {

namespace {

// Stands in for whatever a lookup does not find. Being static, it outlives the call, so operator[]
// can return a reference to it, and a chain such as v["a"]["b"] ends in Null instead of an
// exception when "a" is absent.
const Value &null_value()
{
    static const Value v;
    return v;
}

// Recursive descent over the text with one cursor, i_: a method starts reading there and leaves it
// just past what it used. The text is held by reference, so it must outlive the Reader.
class Reader {
public:
    explicit Reader(const std::string &t) : t_(t) {}

    Value document()
    {
        Value v = value();
        space();
        // Only white space may follow the value: "1 2" stops here, at offset 2.
        if (i_ != t_.size()) fail("trailing text");
        return v;
    }

private:
    [[noreturn]] void fail(const char *why)
    {
        throw std::runtime_error(std::string("json: ") + why + " at " + std::to_string(i_));
    }
    void space()
    {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
    }
    // White space is skipped even when the character is not there; otherwise a mismatch consumes
    // nothing, so the caller can try something else.
    bool take(char c)
    {
        space();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void expect(char c)
    {
        if (!take(c)) fail("unexpected character");
    }
    std::string str()
    {
        expect('"');
        std::string s;
        while (i_ < t_.size() && t_[i_] != '"') {
            char c = t_[i_++];
            if (c == '\\') {
                if (i_ >= t_.size()) fail("bad escape");
                char e = t_[i_++];
                switch (e) {
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'u': {
                    if (i_ + 4 > t_.size()) fail("bad escape");
                    // The code point becomes one to three bytes of UTF-8: 00EB gives C3 AB, and
                    // 20AC gives E2 82 AC.
                    unsigned cp = unsigned(std::strtoul(t_.substr(i_, 4).c_str(), nullptr, 16));
                    i_ += 4;
                    if (cp < 0x80) {
                        s += char(cp);
                    } else if (cp < 0x800) {
                        s += char(0xC0 | (cp >> 6));
                        s += char(0x80 | (cp & 0x3F));
                    } else {
                        s += char(0xE0 | (cp >> 12));
                        s += char(0x80 | ((cp >> 6) & 0x3F));
                        s += char(0x80 | (cp & 0x3F));
                    }
                    break;
                }
                default: s += e;
                }
            } else {
                s += c;
            }
        }
        expect('"');
        return s;
    }
    Value value()
    {
        space();
        if (i_ >= t_.size()) fail("end of text");
        Value v;
        char c = t_[i_];
        if (c == '{') {
            ++i_;
            v.type = Value::Type::Object;
            // The empty object is caught here because the loop below demands a key first, also
            // after a comma.
            if (take('}')) return v;
            do {
                space();
                std::string k = str();
                expect(':');
                // A repeated key keeps its last value.
                v.object[k] = value();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++i_;
            v.type = Value::Type::Array;
            if (take(']')) return v;
            do v.array.push_back(value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.type = Value::Type::String;
            v.string = str();
        } else if (t_.compare(i_, 4, "true") == 0) {
            i_ += 4;
            v.type = Value::Type::Bool;
            v.boolean = true;
        } else if (t_.compare(i_, 5, "false") == 0) {
            i_ += 5;
            v.type = Value::Type::Bool;
        } else if (t_.compare(i_, 4, "null") == 0) {
            // The type is Null from the start, so only the cursor moves.
            i_ += 4;
        } else {
            char *end = nullptr;
            v.number = std::strtod(t_.c_str() + i_, &end);
            // strtod leaves end at the first character it did not use; no progress means no
            // number, which is also how [1,] fails at its bracket.
            if (end == t_.c_str() + i_) fail("bad value");
            v.type = Value::Type::Number;
            i_ = size_t(end - t_.c_str());
        }
        return v;
    }

    const std::string &t_;
    size_t i_ = 0;
};

} // namespace

const Value &Value::operator[](const std::string &key) const
{
    // A non-object and an absent key both read as Null, like a stored null; has() tells a stored
    // null from an absent key.
    if (type != Type::Object) return null_value();
    auto it = object.find(key);
    return it == object.end() ? null_value() : it->second;
}

const Value &Value::operator[](size_t index) const
{
    if (type != Type::Array || index >= array.size()) return null_value();
    return array[index];
}

Value parse(const std::string &text) { return Reader(text).document(); }

} // namespace testjson
