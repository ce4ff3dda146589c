/*
 * Fills the emulator's registry template and judges whether the result may be imported.
 * FillInstallTemplate runs ReplaceAllMbcs once per placeholder. TemplateWritesOnlyOwnKeys checks
 * each key header of the filled text against a fixed list of the emulator's key roots.
 * TemplateAcceptable puts that scan behind the size bound.
 */
#include "emulator/InstallRules.h"

#include <utility>

std::string ReplaceAllMbcs(const std::string& text, const std::string& from, const std::string& to,
                           LeadByteRule isLeadByte) {
    // An empty pattern would match everywhere without advancing, so the text comes back unchanged.
    if (from.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, from.size(), from) == 0) {
            out += to;
            i += from.size();
            continue;
        }
        // A lead byte and its trail byte are one character: step over both.
        const size_t step = isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        // A lead byte in last place has no trail byte and is copied alone. Example: searching AB
        // in the bytes 0x81 A B, with 0x81 a lead byte, copies 0x81 A as one character, then B,
        // and finds no match.
        out.append(text, i, step);
        i += step;
    }
    return out;
}

std::string FillInstallTemplate(const std::string& templateBytes, const TemplateValues& values,
                                LeadByteRule isLeadByte) {
    using namespace emulator;
    // Each pass searches the previous pass's output, so text that a value brings in is searched
    // again by every later placeholder.
    const std::pair<const char*, std::string> table[] = {
        {kPlaceholderGuid, values.guid},
        {kPlaceholderRoot, values.rootPath},
        {kPlaceholderDataRoot, values.dataRootPath},
        {kPlaceholderWidth, kWidthValue},
        {kPlaceholderHeight, kHeightValue},
        {kPlaceholderMemory, values.wow64 ? kMemoryValue64 : kMemoryValue32},
    };
    std::string text = templateBytes;
    for (const auto& entry : table) text = ReplaceAllMbcs(text, entry.first, entry.second, isLeadByte);
    return text;
}

std::wstring DoubleBackslashes(const std::wstring& path) {
    std::wstring out;
    out.reserve(path.size() + 8);
    for (wchar_t c : path) {
        out += c;
        if (c == L'\\') out += L'\\';
    }
    return out;
}

std::wstring FilledTemplatePath(const std::wstring& templatePath) {
    // Below four characters the cut falls at zero and the mark goes in front.
    const size_t cut = templatePath.size() >= 4 ? templatePath.size() - 4 : 0;
    return templatePath.substr(0, cut) + emulator::kFilledTemplateMark + templatePath.substr(cut);
}

std::wstring ServiceCreateCommand(const emulator::ServiceCommand& command, const std::wstring& programFolder) {
    return command.before + programFolder + command.after;
}

namespace {

// Only ASCII letters are folded; bytes above 0x7F compare exactly.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool SameText(const std::string& a, size_t at, const char* b, size_t n) {
    if (a.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Upper(a[at + i]) != Upper(b[i])) return false;
    return true;
}

bool IsOwnKey(const std::string& key) {
    static const char* const kOwn[] = {
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacks",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\BlueStacks_china_gmgr",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\BlueStacks",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\BlueStacks_china_gmgr",
    };
    for (const char* own : kOwn) {
        const size_t n = std::char_traits<char>::length(own);
        // The key itself or one below it; "BlueStacksX" is another key.
        if (SameText(key, 0, own, n) && (key.size() == n || key[n] == '\\')) return true;
    }
    return false;
}

}  // namespace

bool TemplateWritesOnlyOwnKeys(const std::string& regFile, std::string* foreign) {
    if (regFile.find('\0') != std::string::npos) {
        if (foreign) *foreign = "(NUL bytes)";
        return false;
    }
    // Every CR and LF starts a line: a key line regedit would see is never missed.
    size_t begin = 0;
    // The <= checks a last line that has no line break, and a begin past the last byte ends the
    // loop. A CRLF pair leaves an empty line between, which names no key.
    while (begin <= regFile.size()) {
        size_t end = regFile.find_first_of("\r\n", begin);
        if (end == std::string::npos) end = regFile.size();
        size_t at = begin;
        while (at < end && (regFile[at] == ' ' || regFile[at] == '\t')) ++at;
        if (at < end && regFile[at] == '[') {
            ++at;
            if (at < end && regFile[at] == '-') ++at;  // a key to delete
            // The last ] on the line closes the key. One before the key's start, or on an earlier
            // line, is ignored and the rest of the line is taken. Example:
            // [-HKEY_LOCAL_MACHINE\SOFTWARE\Other] yields HKEY_LOCAL_MACHINE\SOFTWARE\Other, which
            // is refused.
            const size_t close = regFile.rfind(']', end - 1);
            const size_t stop = close != std::string::npos && close >= at && close < end ? close : end;
            const std::string key = regFile.substr(at, stop - at);
            if (!IsOwnKey(key)) {
                if (foreign) *foreign = key;
                return false;
            }
        }
        begin = end + 1;
    }
    return true;
}

bool TemplateAcceptable(int64_t templateBytes, const std::string& filled, bool packageVerified, std::string* why) {
    // The size is checked first, so PrepareInstallReg can call with empty text to refuse a file by
    // size alone.
    if (templateBytes > kMaxTemplateBytes) {
        if (why) *why = "larger than " + std::to_string(kMaxTemplateBytes) + " bytes";
        return false;
    }
    std::string foreign;
    // A verified package skips the key scan.
    if (!packageVerified && !TemplateWritesOnlyOwnKeys(filled, &foreign)) {
        if (why) *why = "writes a key other than the emulator's: " + foreign;
        return false;
    }
    return true;
}
