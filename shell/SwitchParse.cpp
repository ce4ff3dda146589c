/*
 * Splits a command-line tail into arguments and turns each into a field of Switches; IsSwitchTail
 * first decides whether the tail is switches at all. Unknown arguments and an empty /LOG value
 * fill the error field rather than stopping the parse.
 */
#include "shell/Switches.h"

#include <cwctype>
#include <vector>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// A double quote toggles grouping and is dropped, so /LOG="C:\a b.log" yields one argument,
// /LOG=C:\a b.log; an unclosed quote runs to the tail's end.
std::vector<std::wstring> SplitArguments(const std::wstring& tail) {
    std::vector<std::wstring> args;
    size_t i = 0;
    for (;;) {
        while (i < tail.size() && IsBlank(tail[i])) ++i;
        if (i >= tail.size()) break;
        std::wstring arg;
        bool quoted = false;
        for (; i < tail.size() && (quoted || !IsBlank(tail[i])); ++i) {
            if (tail[i] == L'"')
                quoted = !quoted;
            else
                arg += tail[i];
        }
        args.push_back(arg);
    }
    return args;
}

std::wstring Upper(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(c));
    return out;
}

// The switch without its prefix ("/", "-" or "--"); empty when it has none.
std::wstring WithoutPrefix(const std::wstring& arg) {
    // "--" is tested before a single "-", so "--silent" gives "silent" rather than "-silent".
    if (arg.compare(0, 2, L"--") == 0) return arg.substr(2);
    if (!arg.empty() && (arg[0] == L'/' || arg[0] == L'-')) return arg.substr(1);
    // An argument without a prefix, such as "S", gives an empty name and is reported as
    // unrecognized.
    return std::wstring();
}

}  // namespace

bool IsSwitchTail(const std::wstring& tail) {
    for (wchar_t c : tail) {
        if (IsBlank(c)) continue;
        return c == L'/' || c == L'-';
    }
    return false;
}

Switches ParseSwitches(const std::wstring& tail) {
    Switches s;
    for (const std::wstring& arg : SplitArguments(tail)) {
        const std::wstring name = Upper(WithoutPrefix(arg));
        // Without '=', find gives npos and the key is the whole name.
        const std::wstring key = name.substr(0, name.find(L'='));
        if (name == L"S" || name == L"SILENT") {
            s.unattended = true;
        } else if (name == L"?") {
            s.help = true;
        } else if (key == L"LOG") {
            // The value comes from the original argument, not the upper-cased name, so the path
            // keeps its case.
            const size_t eq = arg.find(L'=');
            std::wstring value = eq == std::wstring::npos ? std::wstring() : arg.substr(eq + 1);
            while (!value.empty() && IsBlank(value.back())) value.pop_back();
            if (value.empty()) {
                // Only the first error is kept; later bad arguments add nothing.
                if (s.error.empty()) s.error = L"/LOG 需要文件路径: " + arg;
            } else {
                s.logPath = value;
            }
        } else if (s.error.empty()) {
            s.error = L"无法识别的参数: " + arg;
        }
    }
    return s;
}

std::wstring SwitchHelpText() {
    return L"用法: setup_<应用ID>.exe [/S] [/LOG=路径] [/?]\n\n"
           L"/S\t静默安装: 无窗口无提示框, 完成后不启动游戏 (也可写作 /SILENT)\n"
           L"/LOG=路径\t日志写入该文件 (目录不存在时自动创建)\n"
           L"/?\t显示本说明\n"
           L"开关前的 / 也可写作 - 或 -- (如 -S, --silent, -LOG=路径)\n\n"
           L"退出码:\n"
           L"0\t安装完成\n"
           L"87\t参数错误\n"
           L"1602\t用户取消安装\n"
           L"1603\t安装失败\n"
           L"1618\t该应用的另一个安装程序正在运行";
}
