/*
 * Reads and rewrites the emulator's application list as JSON text. UpsertApp parses the list,
 * drops every entry of the package and puts one fresh entry where the first one stood. EntryText
 * and EntryFromText carry a single entry as text and back. FindAppName looks up a label. All of
 * them build entries through EntryValue and match them through IsEntryOf.
 */
#include "AppList.h"
#include "Json.h"

namespace applist {

namespace {

// Empty text also counts as blank, so a missing or empty file becomes an empty list.
bool Blank(const std::string& s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

// An item with no "package", or one that is not a string, never matches, so UpsertApp keeps such
// items as they were.
bool IsEntryOf(const emujson::Value& item, const std::string& package) {
    const emujson::Value* p = item.Find("package");
    return p && p->kind == emujson::Value::Kind::String && p->text == package;
}

// "system" and "appstore" are fixed values here, and EntryFromText does not read them back.
emujson::Value EntryValue(const AppEntry& e) {
    using emujson::Value;
    Value entry = Value::Obj();
    entry.Set("img", Value::Str(e.img));
    entry.Set("name", Value::Str(e.name));
    entry.Set("system", Value::Str("0"));
    entry.Set("package", Value::Str(e.package));
    entry.Set("appstore", Value::Str("no"));
    entry.Set("activity", Value::Str(e.activity));
    entry.Set("version", Value::Str(e.version));
    entry.Set("versionName", Value::Str(e.versionName));
    return entry;
}

}  // namespace

std::string EntryText(const AppEntry& e) { return emujson::WriteInline(EntryValue(e)); }

// Each of the six keys must be present as a string, or the call fails; `e` may be partly filled
// when it fails.
bool EntryFromText(const std::string& text, AppEntry& e) {
    emujson::Value v;
    std::string error;
    if (!emujson::Parse(text, v, error) || v.kind != emujson::Value::Kind::Object) return false;
    struct Field {
        const char* key;
        std::string* out;
    } fields[] = {{"package", &e.package}, {"activity", &e.activity}, {"name", &e.name},
                  {"img", &e.img},         {"version", &e.version},   {"versionName", &e.versionName}};
    for (const Field& f : fields) {
        const emujson::Value* m = v.Find(f.key);
        if (!m || m->kind != emujson::Value::Kind::String) return false;
        *f.out = m->text;
    }
    return !e.package.empty() && !e.activity.empty();
}

bool UpsertApp(const std::string& listText, const AppEntry& e, std::string& newText, std::string& error) {
    emujson::Value list = emujson::Value::Arr();
    if (!Blank(listText)) {
        if (!emujson::Parse(listText, list, error)) return false;
        if (list.kind != emujson::Value::Kind::Array) {
            error = "the list is not a JSON array";
            return false;
        }
    }
    using emujson::Value;
    Value entry = EntryValue(e);
    Value out = Value::Arr();
    bool placed = false;
    // List items are moved into `out`. For example, [A, P, B, P] with package P becomes [A, new P,
    // B], because matches after the first are dropped.
    for (Value& item : list.items) {
        if (!IsEntryOf(item, e.package)) {
            out.items.push_back(std::move(item));
        } else if (!placed) {
            out.items.push_back(entry);
            placed = true;
        }
    }
    // When no entry of the package existed, the new one goes at the end.
    if (!placed) out.items.push_back(entry);
    newText = emujson::WriteList(out);
    return true;
}

std::string FindAppName(const std::string& listText, const std::string& package) {
    emujson::Value list;
    std::string error;
    if (!emujson::Parse(listText, list, error) || list.kind != emujson::Value::Kind::Array) return {};
    for (const emujson::Value& item : list.items) {
        // Only the first match counts: if its "name" is not a string, the result is empty even
        // when a later entry has one.
        if (!IsEntryOf(item, package)) continue;
        const emujson::Value* name = item.Find("name");
        return name && name->kind == emujson::Value::Kind::String ? name->text : std::string();
    }
    return {};
}

}  // namespace applist
