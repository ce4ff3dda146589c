#pragma once
// A small JSON value for the emulator's own list files. Platform-free.
// Objects keep their members in file order, numbers keep their text, and the
// writer uses one fixed layout, so a file we rewrite reads the way the
// emulator's own files do ("key": value, members separated by ", ").
#include <string>
#include <utility>
#include <vector>

namespace emujson {

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // String: UTF-8 content; Number: the literal as written
    std::vector<Value> items;                            // Array
    std::vector<std::pair<std::string, Value>> members;  // Object, in order

    static Value Str(std::string s) {
        Value v;
        v.kind = Kind::String;
        v.text = std::move(s);
        return v;
    }
    static Value Obj() {
        Value v;
        v.kind = Kind::Object;
        return v;
    }
    static Value Arr() {
        Value v;
        v.kind = Kind::Array;
        return v;
    }
    // Member of an object; null when absent or when this is not an object.
    const Value* Find(const std::string& key) const;
    // Sets or appends a member of an object (keeps its place when it exists).
    void Set(const std::string& key, Value value);
};

// Strict RFC 8259 parse of UTF-8 text (a leading byte-order mark is allowed).
// False with a short reason, never throws; nesting is bounded.
bool Parse(const std::string& text, Value& out, std::string& error);

// Compact single-line form: {"a": 1, "b": [1, 2]}.
std::string WriteInline(const Value& value);

// A top-level array with one element per line, as the list files are kept.
std::string WriteList(const Value& array);

}  // namespace emujson
