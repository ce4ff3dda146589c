#include "emulator/InstallRules.h"

#include <utility>

std::string ReplaceAllMbcs(const std::string& text, const std::string& from, const std::string& to,
                           LeadByteRule isLeadByte) {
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
        out.append(text, i, step);
        i += step;
    }
    return out;
}

std::string FillInstallTemplate(const std::string& templateBytes, const TemplateValues& values,
                                LeadByteRule isLeadByte) {
    using namespace emulator;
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
    const size_t cut = templatePath.size() >= 4 ? templatePath.size() - 4 : 0;
    return templatePath.substr(0, cut) + emulator::kFilledTemplateMark + templatePath.substr(cut);
}

std::wstring ServiceCreateCommand(const emulator::ServiceCommand& command, const std::wstring& programFolder) {
    return command.before + programFolder + command.after;
}
