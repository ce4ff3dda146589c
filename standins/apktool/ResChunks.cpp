/*
 * Parses the Android binary chunk formats, in which each chunk starts with a type, a header size
 * and a total size. ChunkAt checks one chunk's bounds and ForEachChild walks a parent's children
 * with it. StringPool keeps only a view of its chunk and decodes each string when it is asked for.
 * ParseBinaryXml flattens start elements into a list with depths, resolving names through the
 * first string pool and attribute ids through the resource map. ResourceTable indexes type chunks
 * by package and type id, keeping views into the caller's bytes, which must therefore outlive it.
 * Resolve follows references, picking the configuration with Matches and IsBetter.
 */
#include "ResChunks.h"
#include "Bytes.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>

namespace apkread {

namespace {

constexpr uint16_t kStringPoolType = 0x0001;
constexpr uint16_t kTableType = 0x0002;
constexpr uint16_t kXmlType = 0x0003;
constexpr uint16_t kXmlStartElement = 0x0102;
constexpr uint16_t kXmlEndElement = 0x0103;
constexpr uint16_t kXmlResourceMap = 0x0180;
constexpr uint16_t kPackageType = 0x0200;
constexpr uint16_t kTypeType = 0x0201;
// Marks an absent string index or entry offset.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kUtf8Flag = 0x100;
constexpr uint8_t kSparseFlag = 0x01;
constexpr uint16_t kComplexEntry = 0x0001;
// References are followed this far; a longer chain is taken for a loop.
constexpr int kMaxReferenceChain = 32;
// Stands in for density 0 (an unqualified configuration), and for a request that asks for no
// density or for anydpi.
constexpr uint16_t kDensityMedium = 160;
constexpr uint16_t kDensityAny = 0xFFFE;

using standin::AppendUtf8;
using standin::Fits;
using standin::Le16;
using standin::Le32;

// `bytes` spans `size` bytes from the start of the chunk, header included, so child offsets are
// relative to the chunk.
struct Chunk {
    uint16_t type = 0;
    uint16_t headerSize = 0;
    uint32_t size = 0;
    Bytes bytes;  // the whole chunk
};

// The chunk at `offset` inside `parent`; false when its header is damaged or it overruns.
bool ChunkAt(Bytes parent, size_t offset, Chunk& chunk) {
    // The 8 header bytes are read only after Fits accepts them, and the whole chunk is checked
    // again once its size is known.
    if (!Fits(parent.size, offset, 8)) return false;
    const uint8_t* p = parent.data + offset;
    chunk.type = Le16(p);
    chunk.headerSize = Le16(p + 2);
    chunk.size = Le32(p + 4);
    // Example: headerSize 8 with size 4 is rejected. A header smaller than 8 is rejected too.
    if (chunk.headerSize < 8 || chunk.size < chunk.headerSize || !Fits(parent.size, offset, chunk.size)) return false;
    chunk.bytes = Bytes{p, chunk.size};
    return true;
}

// Calls visit(child) for each child chunk after `headerSize`; false on a damaged child.
template <typename Visit>
bool ForEachChild(const Chunk& parent, Visit visit, std::string& error, const char* what) {
    // ChunkAt guarantees that each child's size is at least its header size, which is at least 8.
    // So pos always advances and the loop ends. Trailing bytes too short for a header count as
    // damage.
    size_t pos = parent.headerSize;
    while (pos < parent.size) {
        Chunk child;
        if (!ChunkAt(parent.bytes, pos, child)) {
            error = std::string(what) + ": damaged or truncated chunk";
            return false;
        }
        if (!visit(child)) return false;
        pos += child.size;
    }
    return true;
}

// Language or region code of ResTable_config; three-letter codes are packed
// into two bytes with the high bit set.
std::string UnpackCode(const uint8_t* in, char base) {
    // Two zero bytes mean "unset". With the high bit set, three 5-bit fields are each added to
    // `base`. Otherwise up to two plain characters are taken, stopping at a zero: 'e','n' gives
    // "en".
    if (in[0] == 0 && in[1] == 0) return {};
    if (in[0] & 0x80) {
        const char first = static_cast<char>(base + (in[1] & 0x1F));
        const char second = static_cast<char>(base + (((in[1] & 0xE0) >> 5) | ((in[0] & 0x03) << 3)));
        const char third = static_cast<char>(base + ((in[0] & 0x7C) >> 2));
        return {first, second, third};
    }
    std::string s;
    for (int i = 0; i < 2 && in[i]; ++i) s += static_cast<char>(in[i]);
    return s;
}

std::string FixedText(const uint8_t* p, size_t n) {
    std::string s;
    // Stops at the first zero byte or after n bytes.
    for (size_t i = 0; i < n && p[i]; ++i) s += static_cast<char>(p[i]);
    return s;
}

// `p` points at the configuration's own size field, so all offsets are relative to it. `available`
// is configSize, which the caller has checked to lie inside the type chunk's header.
ResConfig ParseConfig(const uint8_t* p, uint32_t available) {
    // Older tables carry shorter configurations; missing fields are zero.
    uint8_t c[64] = {};
    // At most 64 bytes are copied into a zeroed buffer, so a short configuration leaves its later
    // fields, such as script and variant, at zero or empty.
    std::memcpy(c, p, std::min<uint32_t>(available, sizeof(c)));
    ResConfig r;
    r.mcc = Le16(c + 4);
    r.mnc = Le16(c + 6);
    r.language = UnpackCode(c + 8, 'a');
    r.region = UnpackCode(c + 10, '0');
    r.orientation = c[12];
    r.touchscreen = c[13];
    r.density = Le16(c + 14);
    r.keyboard = c[16];
    r.navigation = c[17];
    r.inputFlags = c[18];
    r.screenWidth = Le16(c + 20);
    r.screenHeight = Le16(c + 22);
    r.sdkVersion = Le16(c + 24);
    r.minorVersion = Le16(c + 26);
    r.screenLayout = c[28];
    r.uiMode = c[29];
    r.smallestScreenWidthDp = Le16(c + 30);
    r.screenWidthDp = Le16(c + 32);
    r.screenHeightDp = Le16(c + 34);
    r.script = FixedText(c + 36, 4);
    r.variant = FixedText(c + 40, 8);
    r.screenLayout2 = c[48];
    r.colorMode = c[49];
    r.scriptComputed = c[52] != 0;
    return r;
}

bool Matches(const ResConfig& c, const ResRequest& r) {
    // A configuration that names a mobile country or network code never matches.
    if (c.mcc || c.mnc) return false;
    if (!c.language.empty() && c.language != r.language) return false;
    if (!c.region.empty() && c.region != r.region) return false;
    // A computed script does not count as a qualifier.
    if (!c.script.empty() && !c.scriptComputed && c.script != r.script) return false;
    if (!c.variant.empty() && c.variant != r.variant) return false;
    // The request names nothing but a locale and a density, so every other
    // qualifier rules a configuration out; density always matches (it scales)
    // and so does the platform version (the request stands for the newest).
    return !c.orientation && !c.touchscreen && !c.keyboard && !c.navigation && !c.inputFlags &&
           !c.screenWidth && !c.screenHeight && !c.screenLayout && !c.uiMode && !c.smallestScreenWidthDp &&
           !c.screenWidthDp && !c.screenHeightDp && !c.screenLayout2 && !c.colorMode;
}

int LocaleSpecificity(const ResConfig& c) {
    // Weights of 8, 4, 2 and 1 make a language alone outrank every combination without one. For
    // example, "fr-CA" scores 10 and "fr" scores 8.
    return (c.language.empty() ? 0 : 8) + (c.script.empty() || c.scriptComputed ? 0 : 4) +
           (c.region.empty() ? 0 : 2) + (c.variant.empty() ? 0 : 1);
}

// Whether `a` serves `request` better than `b`, both matching it. Locale first,
// then density (scaling down is preferred to scaling up), then version. When two
// densities come out equal the candidate `a` wins, as on the platform, so the
// table order decides between an unqualified and a medium-density resource.
bool IsBetter(const ResConfig& a, const ResConfig& b, const ResRequest& request) {
    // Locales are compared only when the request names a language. The default request ranks
    // purely by density and version.
    if (!request.language.empty()) {
        const int sa = LocaleSpecificity(a), sb = LocaleSpecificity(b);
        if (sa != sb) return sa > sb;
    }
    if (a.density != b.density) {
        const int da = a.density ? a.density : kDensityMedium;
        const int db = b.density ? b.density : kDensityMedium;
        // An anydpi candidate wins on density whatever was asked for.
        if (da == kDensityAny) return true;
        if (db == kDensityAny) return false;
        int wanted = request.density;
        if (wanted == 0 || wanted == kDensityAny) wanted = kDensityMedium;
        int h = da, l = db;
        bool aBigger = true;
        if (l > h) { std::swap(h, l); aBigger = false; }
        if (wanted >= h) return aBigger;
        if (l >= wanted) return !aBigger;
        // Scaling down counts twice as good as scaling up.
        if (static_cast<int64_t>(2 * l - wanted) * h > static_cast<int64_t>(wanted) * wanted) return !aBigger;
        return aBigger;
    }
    if (a.sdkVersion != b.sdkVersion) return a.sdkVersion > b.sdkVersion;
    if (a.minorVersion != b.minorVersion) return a.minorVersion > b.minorVersion;
    // A full tie keeps the earlier best, so the first chunk in table order wins.
    return false;
}

}  // namespace

std::string Utf16ToUtf8(const uint8_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = Le16(units + 2 * i);
        // A high surrogate followed by a low one becomes one code point. For example, D83D DE00
        // gives U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const uint32_t lo = Le16(units + 2 * (i + 1));
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone surrogate, or a high surrogate at the end, is written as U+FFFD.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        AppendUtf8(out, u);
    }
    return out;
}

// ---- string pool ----

bool StringPool::Parse(Bytes chunkBytes, std::string& error) {
    Chunk chunk;
    // A pool header shorter than 28 bytes is rejected, since the count, flags and strings start
    // are read from it.
    if (!ChunkAt(chunkBytes, 0, chunk) || chunk.type != kStringPoolType || chunk.headerSize < 28) {
        error = "damaged string pool";
        return false;
    }
    const uint8_t* p = chunk.bytes.data;
    const uint32_t count = Le32(p + 8);
    const uint32_t flags = Le32(p + 16);
    const uint32_t stringsStart = Le32(p + 20);
    // The offset table of count*4 bytes must fit after the header, and with any strings present
    // the string data must start after that table and inside the chunk.
    if (!Fits(chunk.size, chunk.headerSize, static_cast<uint64_t>(count) * 4) ||
        (count && (stringsStart < chunk.headerSize + static_cast<uint64_t>(count) * 4 || stringsStart > chunk.size))) {
        error = "damaged string pool (string count or offsets out of bounds)";
        return false;
    }
    // Only a view is stored, so the parsed bytes must outlive the pool.
    m_chunk = chunk.bytes;
    m_count = count;
    m_stringsStart = stringsStart;
    m_utf8 = (flags & kUtf8Flag) != 0;
    return true;
}

bool StringPool::Get(uint32_t index, std::string& out) const {
    out.clear();
    if (index >= m_count) return false;
    // The header size is read again from the chunk, because only the view is kept.
    const size_t headerSize = Le16(m_chunk.data + 2);
    const uint64_t pos = static_cast<uint64_t>(m_stringsStart) + Le32(m_chunk.data + headerSize + 4 * index);
    const size_t size = m_chunk.size;
    if (pos >= size) return false;
    const uint8_t* p = m_chunk.data + pos;
    size_t left = size - static_cast<size_t>(pos);
    // UTF-8 strings are copied byte for byte and are not validated.
    if (m_utf8) {
        // UTF-16 length, then UTF-8 length, each one or two bytes.
        size_t skip = (left >= 1 && (p[0] & 0x80)) ? 2 : 1;
        if (left < skip + 1) return false;
        p += skip;
        left -= skip;
        size_t len = p[0];
        if (len & 0x80) {
            if (left < 2) return false;
            // Example: length bytes 0x81 0x2C give (1<<8)|0x2C = 300 bytes.
            len = ((len & 0x7F) << 8) | p[1];
            p += 2;
            left -= 2;
        } else {
            p += 1;
            left -= 1;
        }
        if (len > left) return false;
        out.assign(reinterpret_cast<const char*>(p), len);
    } else {
        if (left < 2) return false;
        size_t len = Le16(p);
        if (len & 0x8000) {
            if (left < 4) return false;
            // With the top bit set, two units give a 31-bit length.
            len = ((len & 0x7FFF) << 16) | Le16(p + 2);
            p += 4;
            left -= 4;
        } else {
            p += 2;
            left -= 2;
        }
        // Comparing with left/2 keeps all len units inside the chunk.
        if (len > left / 2) return false;
        out = Utf16ToUtf8(p, len);
    }
    return true;
}

// ---- compiled XML ----

const XmlAttribute* XmlElement::Find(uint32_t resourceId, const char* attrName) const {
    // Platform attributes are known by resource id; names can be stripped by shrinkers.
    if (resourceId) {
        // Lookup by id comes first. The name is the fallback, and only for attributes that have no
        // id and are in the android namespace.
        for (const XmlAttribute& a : attributes)
            if (a.resourceId == resourceId) return &a;
        for (const XmlAttribute& a : attributes)
            if (!a.resourceId && a.name == attrName && a.ns == "http://schemas.android.com/apk/res/android") return &a;
        return nullptr;
    }
    // With id 0 only a plain name in no namespace matches.
    for (const XmlAttribute& a : attributes)
        if (a.ns.empty() && a.name == attrName) return &a;
    return nullptr;
}

bool ParseBinaryXml(Bytes data, std::vector<XmlElement>& elements, std::string& error) {
    elements.clear();
    Chunk root;
    if (!ChunkAt(data, 0, root) || root.type != kXmlType) {
        error = "AndroidManifest.xml: not compiled XML or truncated";
        return false;
    }
    StringPool pool;
    // Only the first string pool is used. A start element seen before any pool fails with "string
    // index out of range".
    bool havePool = false;
    std::vector<uint32_t> resourceMap;
    int depth = 0;
    auto str = [&](uint32_t index, std::string& out, bool optional) {
        if (optional && index == kNone) { out.clear(); return true; }
        if (havePool && pool.Get(index, out)) return true;
        error = "AndroidManifest.xml: string index out of range";
        return false;
    };
    auto visit = [&](const Chunk& c) {
        const uint8_t* p = c.bytes.data;
        switch (c.type) {
        case kStringPoolType:
            if (!havePool) {
                if (!pool.Parse(c.bytes, error)) { error = "AndroidManifest.xml: " + error; return false; }
                havePool = true;
            }
            return true;
        case kXmlResourceMap:
            resourceMap.clear();
            // A later resource map replaces an earlier one, and a trailing part shorter than 4
            // bytes is ignored.
            for (size_t at = c.headerSize; at + 4 <= c.size; at += 4) resourceMap.push_back(Le32(p + at));
            return true;
        case kXmlStartElement: {
            // The element's extension must follow its header with at least 20 bytes; `ext` points
            // at it.
            if (c.headerSize < 16 || !Fits(c.size, c.headerSize, 20)) {
                error = "AndroidManifest.xml: damaged element";
                return false;
            }
            const uint8_t* ext = p + c.headerSize;
            const uint16_t attrStart = Le16(ext + 8), attrSize = Le16(ext + 10), attrCount = Le16(ext + 12);
            // Attribute offsets are relative to `ext`, so the bounds are checked against the bytes
            // after the header.
            if (attrCount && (attrSize < 20 || !Fits(c.size - c.headerSize, attrStart,
                                                     static_cast<uint64_t>(attrSize) * attrCount))) {
                error = "AndroidManifest.xml: attributes out of bounds";
                return false;
            }
            XmlElement e;
            // depth is the nesting level: 0 for the root, and one more for each open ancestor.
            e.depth = depth++;
            if (!str(Le32(ext), e.ns, true) || !str(Le32(ext + 4), e.name, false)) return false;
            e.attributes.reserve(attrCount);
            for (uint16_t i = 0; i < attrCount; ++i) {
                const uint8_t* a = ext + attrStart + static_cast<size_t>(i) * attrSize;
                XmlAttribute attr;
                const uint32_t nameIndex = Le32(a + 4);
                uint32_t rawIndex = Le32(a + 8);
                if (!str(Le32(a), attr.ns, true) || !str(nameIndex, attr.name, false)) return false;
                attr.value.type = a[15];
                attr.value.data = Le32(a + 16);
                // Some packers keep only the typed value of a string.
                if (rawIndex == kNone && attr.value.type == TypedValue::String) rawIndex = attr.value.data;
                if (rawIndex != kNone) {
                    if (!str(rawIndex, attr.raw, false)) return false;
                    attr.hasRaw = true;
                }
                // Attributes whose name index lies outside the resource map get id 0, so Find
                // looks them up by name.
                if (nameIndex < resourceMap.size()) attr.resourceId = resourceMap[nameIndex];
                e.attributes.push_back(std::move(attr));
            }
            elements.push_back(std::move(e));
            return true;
        }
        case kXmlEndElement:
            // An end element without a start fails at once. Start elements left open fail after
            // the walk.
            if (--depth < 0) {
                error = "AndroidManifest.xml: unbalanced elements";
                return false;
            }
            return true;
        default:
            return true;  // namespaces, text and unknown chunks carry nothing we need
        }
    };
    if (!ForEachChild(root, visit, error, "AndroidManifest.xml")) return false;
    if (depth != 0) {
        error = "AndroidManifest.xml: unbalanced elements";
        return false;
    }
    return true;
}

// ---- resource table ----

std::string ResConfig::Locale() const {
    // Example: language "sr", a non-computed script "Latn" and region "RS" give "sr-Latn-RS". A
    // computed script is left out.
    if (language.empty()) return {};
    std::string s = language;
    if (!script.empty() && !scriptComputed) s += "-" + script;
    if (!region.empty()) s += "-" + region;
    if (!variant.empty()) s += "-" + variant;
    return s;
}

// Only the first string pool (the global values) is kept. Package-level pools are never read,
// because ParsePackage visits type chunks only.
bool ResourceTable::Parse(Bytes data, std::string& error) {
    m_packages.clear();
    Chunk root;
    if (!ChunkAt(data, 0, root) || root.type != kTableType || root.headerSize < 12) {
        error = "resources.arsc: not a resource table or truncated";
        return false;
    }
    bool havePool = false;
    auto visit = [&](const Chunk& c) {
        if (c.type == kStringPoolType && !havePool) {
            if (!m_strings.Parse(c.bytes, error)) { error = "resources.arsc: " + error; return false; }
            havePool = true;
        } else if (c.type == kPackageType) {
            return ParsePackage(c.bytes, error);
        }
        return true;
    };
    return ForEachChild(root, visit, error, "resources.arsc");
}

bool ResourceTable::ParsePackage(Bytes bytes, std::string& error) {
    Chunk pkg;
    if (!ChunkAt(bytes, 0, pkg) || pkg.headerSize < 12) {
        error = "resources.arsc: damaged package";
        return false;
    }
    const uint32_t id = Le32(pkg.bytes.data + 8);
    // Package ids are keys of a byte-wide map, so larger ids are rejected rather than truncated.
    if (id > 0xFF) { error = "resources.arsc: bad package id"; return false; }
    // A second package with the same id adds nothing the first does not have.
    if (m_packages.count(static_cast<uint8_t>(id))) return true;
    Package& package = m_packages[static_cast<uint8_t>(id)];
    auto visit = [&](const Chunk& c) {
        if (c.type != kTypeType) return true;
        const uint8_t* p = c.bytes.data;
        // Type id 0 is rejected, since resource ids use it as part of their address.
        if (c.headerSize < 24 || p[8] == 0) { error = "resources.arsc: damaged type chunk"; return false; }
        const uint32_t configSize = Le32(p + 20);
        TypeChunk t;
        t.chunk = c.bytes;
        t.headerSize = c.headerSize;
        t.sparse = (p[9] & kSparseFlag) != 0;
        t.entryCount = Le32(p + 12);
        t.entriesStart = Le32(p + 16);
        // The configuration, which starts 20 bytes into the header, must end inside the header.
        // The entry offset table of entryCount*4 bytes must fit after the header, which keeps
        // EntryValue's table reads in bounds.
        if (configSize < 4 || configSize > c.headerSize - 20u ||
            !Fits(c.size, c.headerSize, static_cast<uint64_t>(t.entryCount) * 4) || t.entriesStart > c.size) {
            error = "resources.arsc: type chunk sizes out of bounds";
            return false;
        }
        t.config = ParseConfig(p + 20, configSize);
        package.types[p[8]].push_back(std::move(t));
        return true;
    };
    return ForEachChild(pkg, visit, error, "resources.arsc");
}

bool ResourceTable::EntryValue(const TypeChunk& t, uint32_t index, TypedValue& value) const {
    const uint8_t* offsets = t.chunk.data + t.headerSize;
    // A dense offset of 0xFFFFFFFF equals kNone, so it marks a missing entry, just as a sparse
    // index that is not found does.
    uint64_t offset = kNone;
    if (t.sparse) {
        // (entry index, offset / 4) pairs sorted by index.
        uint32_t lo = 0, hi = t.entryCount;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            const uint16_t at = Le16(offsets + 4 * static_cast<size_t>(mid));
            // Sparse offsets are stored divided by 4.
            if (at == index) { offset = static_cast<uint64_t>(Le16(offsets + 4 * static_cast<size_t>(mid) + 2)) * 4; break; }
            if (at < index) lo = mid + 1; else hi = mid;
        }
    } else if (index < t.entryCount) {
        offset = Le32(offsets + 4 * static_cast<size_t>(index));
    }
    if (offset == kNone) return false;
    const uint64_t pos = static_cast<uint64_t>(t.entriesStart) + offset;
    if (!Fits(t.chunk.size, pos, 8)) return false;
    const uint8_t* e = t.chunk.data + pos;
    const uint16_t size = Le16(e), flags = Le16(e + 2);
    if (flags & kComplexEntry) return false;  // a bag (style, array, plural) has no single value
    // The value sits right after the entry's own header of `size` bytes, and those 8 value bytes
    // are bounds-checked before they are read.
    if (size < 8 || !Fits(t.chunk.size, pos + size, 8)) return false;
    value.type = e[size + 3];
    value.data = Le32(e + size + 4);
    return true;
}

bool ResourceTable::Lookup(uint32_t resId, const ResRequest& request, TypedValue& value) const {
    // Example: 0x7f030001 splits into package 0x7f, type 0x03 and entry 1.
    const auto pkg = m_packages.find(static_cast<uint8_t>(resId >> 24));
    if (pkg == m_packages.end()) return false;
    const auto type = pkg->second.types.find(static_cast<uint8_t>(resId >> 16));
    if (type == pkg->second.types.end()) return false;
    const uint32_t index = resId & 0xFFFF;
    const TypeChunk* best = nullptr;
    for (const TypeChunk& t : type->second) {
        if (!Matches(t.config, request)) continue;
        TypedValue v;
        if (!EntryValue(t, index, v)) continue;
        // Among the chunks that match and hold the entry, the best by IsBetter wins. Chunks
        // missing the entry are skipped.
        if (!best || IsBetter(t.config, best->config, request)) {
            best = &t;
            value = v;
        }
    }
    return best != nullptr;
}

ResourceTable::Result ResourceTable::Resolve(TypedValue value, const ResRequest& request, std::string& out) const {
    out.clear();
    // Up to kMaxReferenceChain+1 references are followed before Loop is returned. Example: a
    // reference to a string resource resolves in one lookup and returns on the next pass.
    for (int step = 0; step <= kMaxReferenceChain; ++step) {
        switch (value.type) {
        case TypedValue::Reference:
        case TypedValue::DynamicReference:
            // A null reference is Ok with empty text.
            if (value.data == 0) return Result::Ok;
            if (!Lookup(value.data, request, value)) return Result::Missing;
            continue;
        case TypedValue::String:
            return m_strings.Get(value.data, out) ? Result::Ok : Result::Missing;
        case TypedValue::IntDec:
        case TypedValue::IntHex:
            out = std::to_string(static_cast<int32_t>(value.data));
            return Result::Ok;
        case TypedValue::Boolean:
            out = value.data ? "true" : "false";
            return Result::Ok;
        // Other types, floats for example, are Ok but give no text.
        default:
            return Result::Ok;
        }
    }
    return Result::Loop;
}

std::vector<ResConfig> ResourceTable::Configs() const {
    // One entry per type chunk, duplicates included, ordered by package id, then type id, then
    // table order.
    std::vector<ResConfig> out;
    for (const auto& pkg : m_packages)
        for (const auto& type : pkg.second.types)
            for (const TypeChunk& t : type.second) out.push_back(t.config);
    return out;
}

}  // namespace apkread
