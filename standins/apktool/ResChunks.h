#pragma once
// The binary formats inside an APK: string pools, compiled XML and the
// resource table. All parsers work on bytes held by the caller, check every
// offset and count against the enclosing chunk, and report damage as false.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace apkread {

struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Typed value of an attribute or resource entry (Res_value).
struct TypedValue {
    enum : uint8_t { Null = 0x00, Reference = 0x01, Attribute = 0x02, String = 0x03, Float = 0x04,
                     DynamicReference = 0x07, IntDec = 0x10, IntHex = 0x11, Boolean = 0x12 };
    uint8_t type = Null;
    uint32_t data = 0;
};

class StringPool {
public:
    bool Parse(Bytes chunk, std::string& error);
    uint32_t Count() const { return count_; }
    // UTF-8 text of string `index`; false when the index or the string is out of bounds.
    bool Get(uint32_t index, std::string& out) const;

private:
    Bytes chunk_;
    uint32_t count_ = 0;
    uint32_t stringsStart_ = 0;
    bool utf8_ = false;
};

// Compiled XML flattened to its elements in document order; the tree is
// given by depth (the root has depth 0).
struct XmlAttribute {
    std::string ns, name;
    uint32_t resourceId = 0;      // from the resource map, 0 when none
    bool hasRaw = false;
    std::string raw;              // the attribute's string, when it has one
    TypedValue value;
};
struct XmlElement {
    int depth = 0;
    std::string ns, name;
    std::vector<XmlAttribute> attributes;
    const XmlAttribute* Find(uint32_t resourceId, const char* name) const;
};
bool ParseBinaryXml(Bytes data, std::vector<XmlElement>& elements, std::string& error);

// Configuration qualifiers of a resource type chunk (ResTable_config).
struct ResConfig {
    uint16_t mcc = 0, mnc = 0;
    std::string language, region, script, variant;
    bool scriptComputed = false;
    uint8_t orientation = 0, touchscreen = 0;
    uint16_t density = 0;
    uint8_t keyboard = 0, navigation = 0, inputFlags = 0;
    uint16_t screenWidth = 0, screenHeight = 0;
    uint16_t sdkVersion = 0, minorVersion = 0;
    uint8_t screenLayout = 0, uiMode = 0;
    uint16_t smallestScreenWidthDp = 0, screenWidthDp = 0, screenHeightDp = 0;
    uint8_t screenLayout2 = 0, colorMode = 0;
    // The locale as aapt prints it ("zh-CN", "sr-Latn"); "" for none.
    std::string Locale() const;
};

// The configuration a value is looked up for: a locale and a density.
struct ResRequest {
    std::string language, region, script, variant;
    uint16_t density = 0;  // 0 = the default (treated as medium, 160)
};

class ResourceTable {
public:
    bool Parse(Bytes data, std::string& error);
    bool Empty() const { return packages_.empty(); }

    enum class Result { Ok, Missing, Loop };
    // Text of a typed value for `request`, following references through the
    // best-matching configuration up to a bounded chain length.
    Result Resolve(TypedValue value, const ResRequest& request, std::string& out) const;

    // Every locale and density that some configuration names, as aapt lists them.
    std::vector<ResConfig> Configs() const;

private:
    struct TypeChunk {
        ResConfig config;
        Bytes chunk;
        uint32_t entryCount = 0;
        uint32_t entriesStart = 0;
        uint32_t headerSize = 0;
        bool sparse = false;
    };
    struct Package {
        std::map<uint8_t, std::vector<TypeChunk>> types;
    };
    bool ParsePackage(Bytes chunk, std::string& error);
    // The simple value of entry `index` in `type`; false when it has none.
    bool EntryValue(const TypeChunk& type, uint32_t index, TypedValue& value) const;
    bool Lookup(uint32_t resId, const ResRequest& request, TypedValue& value) const;

    StringPool strings_;
    std::map<uint8_t, Package> packages_;
};

// UTF-16LE code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const uint8_t* units, size_t count);

}  // namespace apkread
