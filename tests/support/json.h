/*
 * DESCRIPTION: A small JSON reader for the tests: enough to read the replay
 * driver's state lines (objects, arrays, numbers, strings, booleans, null).
 */
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testjson {

struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> array;
    std::map<std::string, Value> object;

    const Value &operator[](const std::string &key) const;
    const Value &operator[](size_t index) const;
    bool has(const std::string &key) const { return type == Type::Object && object.count(key) != 0; }
    int as_int() const { return static_cast<int>(number); }
    size_t size() const { return type == Type::Array ? array.size() : object.size(); }
};

/* Throws std::runtime_error on malformed input. */
Value parse(const std::string &text);

} // namespace testjson
