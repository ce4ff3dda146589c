/*
 * Turns the bytes of an APK into the fields `aapt dump badging` prints. ReadApkChecked opens the
 * zip, parses the binary manifest into a flat list of elements tagged with their depth, and parses
 * resources.arsc when the archive has one. Reader then walks that list to fill ApkInfo, using the
 * table to resolve references. ReadApk wraps all of this so that failures and exceptions become an
 * error text and an empty ApkInfo. FormatBadging prints the result, quoting every value through
 * EscapeForBadging.
 */
#include "ApkReader.h"

#include "ResChunks.h"

#include <algorithm>
#include <map>
#include <new>
#include <set>

namespace apkread {

using standin::MemorySource;
using standin::ZipDirectory;
using standin::ZipMember;

namespace {

// Platform attribute ids (android:...).
constexpr uint32_t kAttrLabel = 0x01010001;
constexpr uint32_t kAttrIcon = 0x01010002;
constexpr uint32_t kAttrName = 0x01010003;
constexpr uint32_t kAttrMinSdkVersion = 0x0101020c;
constexpr uint32_t kAttrVersionCode = 0x0101021b;
constexpr uint32_t kAttrVersionName = 0x0101021c;
constexpr uint32_t kAttrTargetSdkVersion = 0x01010270;
constexpr uint32_t kAttrCompileSdkVersion = 0x01010572;
constexpr uint32_t kAttrCompileSdkVersionCodename = 0x01010573;

// Limits far above any real manifest or table, low enough for a 32-bit process.
constexpr uint32_t kMaxManifest = 32u * 1024 * 1024;
constexpr uint32_t kMaxTable = 192u * 1024 * 1024;
// Applies only to ReadApkFile, which may fetch any member, an icon for example.
constexpr uint32_t kMaxMember = 512u * 1024 * 1024;

// Works on the flat element list, where an element's subtree is the run of following elements that
// are deeper than it. It holds references to the elements and the table, not copies, so both must
// outlive it. When m_haveTable is false the table is empty and every reference resolves to "".
class Reader {
public:
    Reader(const std::vector<XmlElement>& elements, const ResourceTable& table, bool haveTable)
        : m_elements(elements), m_table(table), m_haveTable(haveTable) {}

    // Expects `info` to start out empty, as ReadApk ensures: the "first value wins" checks and the
    // launchable list build on what is already there.
    bool Run(ApkInfo& info, std::string& error);

private:
    // Text of an attribute for `request`: references go through the table
    // (those that lead nowhere give ""), literals are taken as written. False,
    // with `error`, only on a reference loop.
    bool Text(const XmlAttribute* attr, const ResRequest& request, std::string& out, std::string& error) const;
    // The default request has no locale and density 0. Matches then admits only configurations
    // without a language, and IsBetter ranks them by density alone.
    bool Text(const XmlAttribute* attr, std::string& out, std::string& error) const {
        return Text(attr, ResRequest{}, out, error);
    }
    // Index one past the last descendant of element `i`.
    size_t SubtreeEnd(size_t i) const {
        // Example: for depths 0,1,2,2,1, SubtreeEnd(1) is 4. This relies on ParseBinaryXml storing
        // elements in document order.
        size_t j = i + 1;
        while (j < m_elements.size() && m_elements[j].depth > m_elements[i].depth) ++j;
        return j;
    }
    bool ReadApplication(size_t app, ApkInfo& info, std::string& error) const;
    bool ReadActivity(size_t activity, const std::string& package, ApkInfo& info, std::string& error) const;

    const std::vector<XmlElement>& m_elements;
    const ResourceTable& m_table;
    bool m_haveTable;
};

// An absent attribute, and a reference that can't be resolved (Missing), both give "" and true. Of
// the literals, only raw strings, integers and booleans produce text; a float, for example, gives
// "".
bool Reader::Text(const XmlAttribute* attr, const ResRequest& request, std::string& out, std::string& error) const {
    out.clear();
    if (!attr) return true;
    const TypedValue& v = attr->value;
    if (v.type == TypedValue::Reference || v.type == TypedValue::DynamicReference) {
        if (!m_haveTable) return true;
        // Resolve clears `out` first, so a Missing result leaves the text empty rather than
        // holding a partial value.
        if (m_table.Resolve(v, request, out) == ResourceTable::Result::Loop) {
            error = "resources.arsc: reference chain too long (a loop?)";
            return false;
        }
        return true;
    }
    if (attr->hasRaw) {
        out = attr->raw;
    } else if (v.type == TypedValue::IntDec || v.type == TypedValue::IntHex) {
        // Hex integers are printed in decimal too, and as signed: data 0xFFFFFFFF prints "-1".
        out = std::to_string(static_cast<int32_t>(v.data));
    } else if (v.type == TypedValue::Boolean) {
        out = v.data ? "true" : "false";
    }
    return true;
}

// Examples with package "com.x": ".Main" becomes "com.x.Main", "Main" becomes "com.x.Main", and
// "a.b.Main" is kept as written.
std::string QualifiedName(const std::string& name, const std::string& package) {
    if (!name.empty() && name[0] == '.') return package + name;
    if (name.find('.') == std::string::npos) return package + "." + name;
    return name;
}

bool Reader::ReadActivity(size_t activity, const std::string& package, ApkInfo& info, std::string& error) const {
    // Any MAIN action and any LAUNCHER category among the activity's filters will do.
    bool main = false, launcher = false, inFilter = false;
    const int depth = m_elements[activity].depth;
    for (size_t j = activity + 1, end = SubtreeEnd(activity); j < end; ++j) {
        const XmlElement& e = m_elements[j];
        // inFilter is set afresh at every direct child. Only actions and categories that are
        // direct children of a no-namespace intent-filter count; anything nested deeper is
        // skipped.
        if (e.depth == depth + 1) inFilter = e.ns.empty() && e.name == "intent-filter";
        if (!inFilter || e.depth != depth + 2 || !e.ns.empty()) continue;
        if (e.name != "action" && e.name != "category") continue;
        std::string name;
        if (!Text(e.Find(kAttrName, "name"), name, error)) return false;
        if (e.name == "action" && name == "android.intent.action.MAIN") main = true;
        if (e.name == "category" && name == "android.intent.category.LAUNCHER") launcher = true;
    }
    // An activity that is not launchable adds nothing and is not an error.
    if (!main || !launcher) return true;
    const XmlElement& a = m_elements[activity];
    LaunchableActivity la;
    std::string name;
    // The name, label and icon are resolved with the default request.
    if (!Text(a.Find(kAttrName, "name"), name, error) || !Text(a.Find(kAttrLabel, "label"), la.label, error))
        return false;
    if (!Text(a.Find(kAttrIcon, "icon"), la.icon, error)) return false;
    la.name = QualifiedName(name, package);
    info.launchableActivities.push_back(std::move(la));
    return true;
}

bool Reader::ReadApplication(size_t app, ApkInfo& info, std::string& error) const {
    const XmlElement& e = m_elements[app];
    const XmlAttribute* label = e.Find(kAttrLabel, "label");
    const XmlAttribute* icon = e.Find(kAttrIcon, "icon");

    // aapt reports the label once per locale the table knows, the default
    // configuration first; without a table there is no label at all.
    std::map<std::string, ResRequest> locales;  // sorted as aapt sorts them
    // A std::set keeps the densities unique and in ascending order, which is the order the icon
    // lines are printed in.
    std::set<int> densities;
    if (m_haveTable) {
        for (const ResConfig& c : m_table.Configs()) {
            densities.insert(c.density ? c.density : 160);
            // Indexing the map also creates the "" key for configurations without a language. The
            // empty string sorts first, so the default label is looked up first. Configurations
            // that share a locale collapse into one request.
            ResRequest& r = locales[c.Locale()];
            if (c.language.empty()) continue;  // the default request stays empty
            r.language = c.language;
            r.region = c.region;
            // A computed script is left out of the request, just as Matches and Locale ignore it.
            r.script = c.scriptComputed ? std::string() : c.script;
            r.variant = c.variant;
        }
    }
    for (const auto& [locale, request] : locales) {
        std::string text;
        if (!Text(label, request, text, error)) return false;
        // A French request still matches language-free configurations, and IsBetter only prefers a
        // French one if it exists. So a locale can get the default text as its label, and a locale
        // whose lookup misses adds no entry.
        if (text.empty()) continue;
        if (locale.empty()) info.label = text;
        else info.labels.push_back(LocalizedText{locale, text});
    }
    if (m_haveTable) {
        for (int density : densities) {
            ResRequest request;
            request.density = static_cast<uint16_t>(density);
            std::string path;
            if (!Text(icon, request, path, error)) return false;
            if (!path.empty()) info.icons.push_back(DensityIcon{density, path});
        }
        // Without a table the icon stays "", even when the attribute holds a reference.
        if (!Text(icon, ResRequest{}, info.icon, error)) return false;
    }

    const int depth = e.depth;
    // Only direct children are read. ReadActivity takes info.packageName, which Run fills before
    // it calls ReadApplication.
    for (size_t j = app + 1, end = SubtreeEnd(app); j < end; ++j) {
        const XmlElement& c = m_elements[j];
        if (c.depth == depth + 1 && c.ns.empty() && c.name == "activity" &&
            !ReadActivity(j, info.packageName, info, error))
            return false;
    }
    return true;
}

bool Reader::Run(ApkInfo& info, std::string& error) {
    // Element 0 is the document root, because ParseBinaryXml pushes elements in order.
    if (m_elements.empty() || m_elements[0].name != "manifest" || !m_elements[0].ns.empty()) {
        error = "AndroidManifest.xml: no <manifest> element";
        return false;
    }
    const XmlElement& manifest = m_elements[0];
    // Resource id 0 makes Find match only the plain `package` name in no namespace.
    if (!Text(manifest.Find(0, "package"), info.packageName, error)) return false;
    if (const XmlAttribute* vc = manifest.Find(kAttrVersionCode, "versionCode")) {
        // aapt shows only a positive integer.
        if ((vc->value.type == TypedValue::IntDec || vc->value.type == TypedValue::IntHex) &&
            static_cast<int32_t>(vc->value.data) > 0)
            info.versionCode = std::to_string(static_cast<int32_t>(vc->value.data));
    }
    if (!Text(manifest.Find(kAttrVersionName, "versionName"), info.versionName, error)) return false;
    // Each entry refers directly to its ApkInfo field. An absent attribute stays nullopt, which
    // FormatBadging tells apart from present but empty text.
    struct Optional { const XmlAttribute* attr; std::optional<std::string>& out; } optionals[] = {
        {manifest.Find(0, "platformBuildVersionName"), info.platformBuildVersionName},
        {manifest.Find(kAttrCompileSdkVersion, "compileSdkVersion"), info.compileSdkVersion},
        {manifest.Find(kAttrCompileSdkVersionCodename, "compileSdkVersionCodename"), info.compileSdkVersionCodename},
    };
    for (Optional& o : optionals) {
        if (!o.attr) continue;
        std::string text;
        if (!Text(o.attr, text, error)) return false;
        o.out = text;
    }

    // Only direct children of <manifest> are considered.
    for (size_t i = 1; i < m_elements.size(); ++i) {
        const XmlElement& e = m_elements[i];
        if (e.depth != 1 || !e.ns.empty()) continue;
        if (e.name == "uses-sdk") {
            UsesSdk sdk;
            if (!Text(e.Find(kAttrMinSdkVersion, "minSdkVersion"), sdk.minSdkVersion, error) ||
                !Text(e.Find(kAttrTargetSdkVersion, "targetSdkVersion"), sdk.targetSdkVersion, error))
                return false;
            // Later <uses-sdk> elements fill a value only when every earlier one left it empty.
            if (info.sdkVersion.empty()) info.sdkVersion = sdk.minSdkVersion;
            if (info.targetSdkVersion.empty()) info.targetSdkVersion = sdk.targetSdkVersion;
            info.usesSdk.push_back(std::move(sdk));
        } else if (e.name == "application" && !info.hasApplication) {
            // aapt reads the first application only.
            info.hasApplication = true;
            if (!ReadApplication(i, info, error)) return false;
        }
    }
    if (!info.launchableActivities.empty()) {
        const LaunchableActivity& first = info.launchableActivities.front();
        info.launchableActivity = first.name;
        info.launchableLabel = first.label;
        info.launchableIcon = first.icon;
    }
    return true;
}

bool ReadApkChecked(const ByteSource& apk, ApkInfo& info, std::string& error) {
    ZipDirectory zip;
    if (!zip.Open(apk, error)) return false;
    const ZipMember* manifestMember = zip.Find("AndroidManifest.xml");
    if (!manifestMember) { error = "no AndroidManifest.xml in the archive"; return false; }
    // The elements copy their strings, so manifestBytes is needed only while parsing. The table,
    // by contrast, keeps views into tableBytes, which must stay alive until Run returns.
    std::string manifestBytes;
    if (!zip.Read(*manifestMember, kMaxManifest, manifestBytes, error)) return false;
    std::vector<XmlElement> elements;
    if (!ParseBinaryXml(Bytes{reinterpret_cast<const uint8_t*>(manifestBytes.data()), manifestBytes.size()},
                        elements, error))
        return false;

    ResourceTable table;
    std::string tableBytes;
    const ZipMember* tableMember = zip.Find("resources.arsc");
    if (tableMember) {
        if (!zip.Read(*tableMember, kMaxTable, tableBytes, error)) return false;
        if (!table.Parse(Bytes{reinterpret_cast<const uint8_t*>(tableBytes.data()), tableBytes.size()}, error))
            return false;
    }
    // haveTable depends on whether the member exists, not on whether the table holds anything.
    return Reader(elements, table, tableMember != nullptr).Run(info, error);
}

}  // namespace

bool ReadApk(const ByteSource& apk, ApkInfo& info, std::string& error) {
    // Both outputs are reset, so nothing from an earlier call can leak into this result.
    info = ApkInfo{};
    error.clear();
    try {
        if (ReadApkChecked(apk, info, error)) return true;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    } catch (...) {
        error = "unexpected failure";
    }
    // A failure leaves no partial result. If no stage set a reason, a generic one is supplied.
    info = ApkInfo{};
    if (error.empty()) error = "unreadable APK";
    return false;
}

bool ReadApk(const std::string& apkBytes, ApkInfo& info, std::string& error) {
    // MemorySource reads the string's bytes for the whole call, so apkBytes must stay unchanged
    // until it returns.
    return ReadApk(MemorySource(apkBytes.data(), apkBytes.size()), info, error);
}

bool ReadApkFile(const ByteSource& apk, const std::string& name, std::string& data) {
    data.clear();
    try {
        ZipDirectory zip;
        std::string error;
        if (!zip.Open(apk, error)) return false;
        const ZipMember* m = zip.Find(name);
        // The reason for a failure is dropped: a missing member and a damaged one both give false
        // with `data` empty.
        return m && zip.Read(*m, kMaxMember, data, error);
    } catch (...) {
        data.clear();
        return false;
    }
}

bool ReadApkFile(const std::string& apkBytes, const std::string& name, std::string& data) {
    return ReadApkFile(MemorySource(apkBytes.data(), apkBytes.size()), name, data);
}

// Only backslash, double quote and newline change; every other byte, tabs and non-ASCII included,
// is copied as is. Example: a"b becomes a\"b.
std::string EscapeForBadging(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string FormatBadging(const ApkInfo& info) {
    auto q = [](const std::string& s) { return "'" + EscapeForBadging(s) + "'"; };
    // versionCode and versionName are always printed, as '' when empty.
    std::string out = "package: name=" + q(info.packageName) + " versionCode=" + q(info.versionCode) +
                      " versionName=" + q(info.versionName);
    if (info.platformBuildVersionName) out += " platformBuildVersionName=" + q(*info.platformBuildVersionName);
    if (info.compileSdkVersion) out += " compileSdkVersion=" + q(*info.compileSdkVersion);
    if (info.compileSdkVersionCodename) out += " compileSdkVersionCodename=" + q(*info.compileSdkVersionCodename);
    out += "\n";
    for (const UsesSdk& sdk : info.usesSdk) {
        if (!sdk.minSdkVersion.empty()) out += "sdkVersion:" + q(sdk.minSdkVersion) + "\n";
        if (!sdk.targetSdkVersion.empty()) out += "targetSdkVersion:" + q(sdk.targetSdkVersion) + "\n";
    }
    if (!info.label.empty()) out += "application-label:" + q(info.label) + "\n";
    // The locale goes into the output unquoted and unescaped; only the text is quoted.
    for (const LocalizedText& l : info.labels) out += "application-label-" + l.locale + ":" + q(l.text) + "\n";
    for (const DensityIcon& i : info.icons)
        out += "application-icon-" + std::to_string(i.density) + ":" + q(i.path) + "\n";
    // Printed whenever an <application> element exists, even if its label and icon are both empty.
    if (info.hasApplication) out += "application: label=" + q(info.label) + " icon=" + q(info.icon) + "\n";
    for (const LaunchableActivity& a : info.launchableActivities)
        out += "launchable-activity: name=" + q(a.name) + "  label=" + q(a.label) + " icon=" + q(a.icon) + "\n";
    return out;
}

}  // namespace apkread
