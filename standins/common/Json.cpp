#include "Json.h"
#include "Utf8.h"

#include <cstdint>

namespace emujson {

// Returns the first member with the key, so when parsed text holds duplicate names the later ones
// are never found. A non-object gives null.
const Value* Value::Find(const std::string& key) const {
    if (kind != Kind::Object) return nullptr;
    for (const auto& m : members)
        if (m.first == key) return &m.second;
    return nullptr;
}

// Replaces the first matching member in place, keeping member order; otherwise it appends at the
// end.
void Value::Set(const std::string& key, Value value) {
    for (auto& m : members) {
        if (m.first == key) {
            m.second = std::move(value);
            return;
        }
    }
    members.emplace_back(key, std::move(value));
}

namespace {

const int kMaxDepth = 64;

// Holds a reference to the text, so it must not outlive the string it was given. pos_ only moves
// forward, and error_ keeps the reason from the latest Fail.
class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}

    bool Run(Value& out, std::string& error) {
        // Byte offsets in errors still count the skipped byte order mark.
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
        SkipBlanks();
        if (!ParseValue(out, 0)) {
            error = error_ + " at byte " + std::to_string(pos_);
            return false;
        }
        SkipBlanks();
        // Rejects trailing content, such as the second value in "1 2".
        if (pos_ != s_.size()) {
            error = "text after the value at byte " + std::to_string(pos_);
            return false;
        }
        return true;
    }

private:
    bool Fail(const char* why) {
        error_ = why;
        return false;
    }
    bool AtEnd() const { return pos_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

    void SkipBlanks() {
        while (!AtEnd() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }

    bool Literal(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (s_.compare(pos_, n, word) != 0) return Fail("unknown literal");
        pos_ += n;
        return true;
    }

    bool ParseValue(Value& v, int depth) {
        // The top value has depth 0 and each container adds one, so 65 nested arrays parse and a
        // 66th is refused, which bounds the recursion.
        if (depth > kMaxDepth) return Fail("nested too deeply");
        // The first character picks the kind. Anything else, including end of text where Peek
        // gives '\0', goes to ParseNumber, which reports an unexpected character.
        switch (Peek()) {
        case '{': return ParseObject(v, depth);
        case '[': return ParseArray(v, depth);
        case '"': v.kind = Value::Kind::String; return ParseString(v.text);
        case 't': v.kind = Value::Kind::Bool; v.boolean = true; return Literal("true");
        case 'f': v.kind = Value::Kind::Bool; v.boolean = false; return Literal("false");
        case 'n': v.kind = Value::Kind::Null; return Literal("null");
        default: return ParseNumber(v);
        }
    }

    bool ParseObject(Value& v, int depth) {
        // v starts as an empty object; the increment steps over the '{' that ParseValue saw.
        v = Value::Obj();
        ++pos_;
        SkipBlanks();
        if (Peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            SkipBlanks();
            // After a comma a member name must follow, so a trailing comma as in {"a":1,} fails
            // here. In arrays, "[1,]" fails in ParseNumber.
            if (Peek() != '"') return Fail("expected a member name");
            std::string key;
            if (!ParseString(key)) return false;
            SkipBlanks();
            if (Peek() != ':') return Fail("expected ':'");
            ++pos_;
            SkipBlanks();
            Value member;
            if (!ParseValue(member, depth + 1)) return false;
            // Duplicate names are all kept, in order of appearance.
            v.members.emplace_back(std::move(key), std::move(member));
            SkipBlanks();
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() == '}') {
                ++pos_;
                return true;
            }
            return Fail("expected ',' or '}'");
        }
    }

    bool ParseArray(Value& v, int depth) {
        v = Value::Arr();
        ++pos_;
        SkipBlanks();
        if (Peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            SkipBlanks();
            Value item;
            if (!ParseValue(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            SkipBlanks();
            if (Peek() == ',') {
                ++pos_;
                continue;
            }
            if (Peek() == ']') {
                ++pos_;
                return true;
            }
            return Fail("expected ',' or ']'");
        }
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Checks the JSON number grammar without converting. A leading zero takes no more digits, so
    // in "01" the number ends after "0" and the caller then fails on "1". The text, e.g. "-1.5e3",
    // is stored unchanged, so Write reproduces it exactly.
    bool ParseNumber(Value& v) {
        size_t start = pos_;
        if (Peek() == '-') ++pos_;
        if (Peek() == '0') {
            ++pos_;
        } else if (IsDigit(Peek())) {
            while (IsDigit(Peek())) ++pos_;
        } else {
            return Fail("unexpected character");
        }
        if (Peek() == '.') {
            ++pos_;
            if (!IsDigit(Peek())) return Fail("digits expected after '.'");
            while (IsDigit(Peek())) ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!IsDigit(Peek())) return Fail("digits expected in exponent");
            while (IsDigit(Peek())) ++pos_;
        }
        v.kind = Value::Kind::Number;
        v.text = s_.substr(start, pos_ - start);
        return true;
    }

    bool Hex4(uint32_t& out) {
        // Needs four characters left. Each digit shifts the result left by four bits, e.g. "00e9"
        // gives 0xE9.
        if (s_.size() - pos_ < 4) return Fail("short \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s_[pos_++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t>(c - 'A' + 10);
            else return Fail("bad \\u escape");
        }
        return true;
    }

    // One UTF-8 sequence copied as is, after checking that it is well formed.
    bool CopyUtf8(std::string& out) {
        // The lead byte gives the number of continuation bytes and the smallest code point that
        // length may carry. C0 80 decodes to 0, below the minimum 0x80, and is refused as
        // overlong; surrogates and values above 0x10FFFF are refused too.
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        int extra;
        uint32_t cp, min;
        if (c < 0x80) { extra = 0; cp = c; min = 0; }
        else if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; min = 0x10000; }
        else return Fail("invalid UTF-8");
        // The lead byte plus extra continuation bytes must all lie inside the text.
        if (s_.size() - pos_ <= static_cast<size_t>(extra)) return Fail("truncated UTF-8");
        for (int i = 1; i <= extra; ++i) {
            unsigned char d = static_cast<unsigned char>(s_[pos_ + i]);
            if ((d & 0xC0) != 0x80) return Fail("invalid UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Fail("invalid UTF-8");
        // The original bytes are copied, not encoded again.
        out.append(s_, pos_, static_cast<size_t>(extra) + 1);
        pos_ += static_cast<size_t>(extra) + 1;
        return true;
    }

    bool ParseString(std::string& out) {
        out.clear();
        ++pos_;  // opening quote
        for (;;) {
            if (AtEnd()) return Fail("unterminated string");
            char c = s_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            // JSON strings must escape bytes below 0x20, so a raw tab or newline fails here.
            if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in string");
            if (c != '\\') {
                if (!CopyUtf8(out)) return false;
                continue;
            }
            ++pos_;
            if (AtEnd()) return Fail("unterminated escape");
            char e = s_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp;
                if (!Hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    uint32_t low;
                    if (s_.compare(pos_, 2, "\\u") != 0) return Fail("lone surrogate");
                    pos_ += 2;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low > 0xDFFF) return Fail("lone surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return Fail("lone surrogate");
                }
                standin::AppendUtf8(out, cp);
                break;
            }
            default: return Fail("unknown escape");
            }
        }
    }

    const std::string& s_;
    size_t pos_ = 0;
    std::string error_;
};

void WriteString(const std::string& s, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 15];
            } else {
                out += c;  // UTF-8 stays as it is
            }
        }
    }
    out += '"';
}

// Separators are ", " and ": ". Numbers are written from their stored text, so their digits never
// change.
void Write(const Value& v, std::string& out) {
    switch (v.kind) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += v.boolean ? "true" : "false"; break;
    case Value::Kind::Number: out += v.text; break;
    case Value::Kind::String: WriteString(v.text, out); break;
    case Value::Kind::Array:
        out += '[';
        for (size_t i = 0; i < v.items.size(); ++i) {
            if (i) out += ", ";
            Write(v.items[i], out);
        }
        out += ']';
        break;
    case Value::Kind::Object:
        out += '{';
        for (size_t i = 0; i < v.members.size(); ++i) {
            if (i) out += ", ";
            WriteString(v.members[i].first, out);
            out += ": ";
            Write(v.members[i].second, out);
        }
        out += '}';
        break;
    }
}

}  // namespace

// Parses into a local so out is left untouched when the text is bad.
bool Parse(const std::string& text, Value& out, std::string& error) {
    Value v;
    if (!Parser(text).Run(v, error)) return false;
    out = std::move(v);
    return true;
}

std::string WriteInline(const Value& value) {
    std::string out;
    Write(value, out);
    return out;
}

// A non-array falls back to one line. Otherwise each item goes on its own line, indented two
// spaces, with a comma after all but the last: [1,2] becomes the lines "[", "  1,", "  2" and "]".
std::string WriteList(const Value& array) {
    if (array.kind != Value::Kind::Array) return WriteInline(array) + "\n";
    if (array.items.empty()) return "[]\n";
    std::string out = "[\n";
    for (size_t i = 0; i < array.items.size(); ++i) {
        out += "  ";
        Write(array.items[i], out);
        out += i + 1 < array.items.size() ? ",\n" : "\n";
    }
    out += "]\n";
    return out;
}

}  // namespace emujson
