#include "net/TaggedReply.h"
#include "net/SignedReply.h"

std::wstring ExtractTaggedValue(const std::wstring& text, const std::wstring& tag) {
    std::wstring::size_type p = text.find(tag);
    if (p == std::wstring::npos) return {};
    std::wstring::size_type start = p + tag.size();
    std::wstring::size_type end = text.find(L'#', start);
    return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

bool ParseAppInfoReply(const std::wstring& reply, AppInfoResponse& out) {
    static const std::wstring kSuccess = L"success";
    std::wstring::size_type p = reply.find(kSuccess);
    if (p == std::wstring::npos) return false;
    const std::wstring rest = reply.substr(p + kSuccess.size());

    AppInfoResponse info;
    info.AppName = ExtractTaggedValue(rest, L"#name:");
    info.ShortName = info.AppName.substr(0, info.AppName.find(L' '));
    info.IconUrl = ExtractTaggedValue(rest, L"#ico:");
    info.ApkUrl = ExtractTaggedValue(rest, L"#apk:");
    info.NetFxUrl = ExtractTaggedValue(rest, L"#net:");
    info.PlayerUrl = ExtractTaggedValue(rest, L"#player:");

    const struct {
        const wchar_t* tag;
        std::wstring AppInfoResponse::*field;
    } hashes[] = {{L"#player_sha256:", &AppInfoResponse::PlayerSha256}, {L"#net_sha256:", &AppInfoResponse::NetFxSha256},
                  {L"#apk_sha256:", &AppInfoResponse::ApkSha256},       {L"#ico_sha256:", &AppInfoResponse::IconSha256},
                  {L"#engine_sha256:", &AppInfoResponse::EngineSha256}, {L"#tool_sha256:", &AppInfoResponse::ToolSha256}};
    for (const auto& h : hashes) {
        if (rest.find(h.tag) == std::wstring::npos) continue;
        if (!ParseSha256Value(ExtractTaggedValue(rest, h.tag), &(info.*h.field))) return false;
    }
    out = info;
    return true;
}
