/*
 * Works out each package's file name in the run's temporary folder. The URL's file name is made
 * ASCII. While that name, or the engine's side files beside it, collides (ignoring ASCII case)
 * with a reserved name or an earlier package's name, a tag prefix is added. The earlier packages'
 * names are recomputed by recursion, not stored.
 */
#include "download/PackageNames.h"
#include "net/MD5Checksum.h"
#include "net/SafeFileName.h"
#include "sys/Utf8.h"

#include <algorithm>

const wchar_t* const kEngineSuffixes[2] = {L".dltemp", L".dlinfo"};

namespace {

std::wstring Folded(std::wstring text) {
    // Only ASCII A-Z are lowered; other characters compare as they are.
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// A name takes three entries: itself and itself with each engine suffix, e.g. "a.apk",
// "a.apk.dltemp" and "a.apk.dlinfo".
std::vector<std::wstring> Occupied(const std::wstring& name) {
    std::vector<std::wstring> names{Folded(name)};
    for (const wchar_t* suffix : kEngineSuffixes) names.push_back(Folded(name + suffix));
    return names;
}

bool Clashes(const std::wstring& name, const std::vector<std::wstring>& taken) {
    const std::vector<std::wstring> mine = Occupied(name);
    for (const std::wstring& other : taken)
        if (std::find(mine.begin(), mine.end(), other) != mine.end()) return true;
    return false;
}

std::wstring AsciiName(const std::wstring& name) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    for (size_t i = 0; i < name.size();) {
        if (name[i] < 0x80) {
            out += name[i++];
            continue;
        }
        // NextCharUtf8 must move i past the whole character, since nothing else advances i in this
        // branch; "é" becomes "%C3%A9".
        for (unsigned char b : sys::NextCharUtf8(name, i)) {
            out += L'%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    if (out.size() <= kMaxSafeFileName) return out;
    // Too long once escaped: a digest of the name, keeping a short ASCII extension.
    std::wstring extension;
    // A last dot at most ten characters from the end, with only ASCII after it, is kept, so an
    // over-long "….apk" gives 16 digest characters plus ".apk".
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && name.size() - dot <= 10 &&
        std::all_of(name.begin() + dot, name.end(), [](wchar_t c) { return c < 0x80; }))
        extension = name.substr(dot);
    return DigestBytes(sys::WideToUtf8(name)).substr(0, 16) + extension;
}

const wchar_t* TagOf(RunPackage which) {
    switch (which) {
    case RunPackage::NetFx:
        return L"net";
    case RunPackage::Player:
        return L"player";
    case RunPackage::Apk:
        break;
    }
    return L"apk";
}

const std::wstring& UrlOf(const RunDownloads& run, RunPackage which) {
    switch (which) {
    case RunPackage::NetFx:
        return run.netFxUrl;
    case RunPackage::Player:
        return run.playerUrl;
    case RunPackage::Apk:
        break;
    }
    return run.apkUrl;
}

}  // namespace

std::wstring PackageFileName(const RunDownloads& run, RunPackage which) {
    std::vector<std::wstring> taken;
    for (const std::wstring& name : run.reserved) taken.push_back(Folded(name));
    // Earlier packages keep their names; a later one steps aside.
    for (RunPackage earlier : {RunPackage::NetFx, RunPackage::Player}) {
        if (earlier == which) break;
        const std::wstring name = PackageFileName(run, earlier);
        if (name.empty()) continue;
        for (const std::wstring& occupied : Occupied(name)) taken.push_back(occupied);
    }
    const std::wstring plain = SafeFileNameFromUrl(UrlOf(run, which));
    if (plain.empty()) return plain;
    const std::wstring name = AsciiName(plain);
    if (!Clashes(name, taken)) return name;
    // Tries "apk_name", then "apk2_name", "apk3_name" and so on; the loop ends only on a free
    // name.
    for (int n = 1;; ++n) {
        const std::wstring other =
            std::wstring(TagOf(which)) + (n == 1 ? L"" : std::to_wstring(n)) + L"_" + name;
        if (!Clashes(other, taken)) return other;
    }
}
