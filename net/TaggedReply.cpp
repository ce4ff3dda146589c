/*
 * Turns the server's tagged text reply into an AppInfoResponse. ParseAppInfoReply keeps only what
 * follows the first "success" and rejects a reply that repeats any known tag. It pulls each URL
 * tag out with ExtractTaggedValue, then walks kHashTags to check each hash and store it through
 * the table's member pointer. Everything goes into a local record first, so the caller's record
 * changes only on success.
 */
#include "net/TaggedReply.h"
#include "net/SignedReply.h"

std::wstring ExtractTaggedValue(const std::wstring& text, const std::wstring& tag) {
    std::wstring::size_type p = text.find(tag);
    if (p == std::wstring::npos) return {};
    std::wstring::size_type start = p + tag.size();
    // A value runs to the next '#', so it can never contain one: "#name:Foo Bar#ico:x" gives "Foo
    // Bar" for "#name:".
    std::wstring::size_type end = text.find(L'#', start);
    return text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

namespace {

const wchar_t* const kUrlTags[] = {L"#player:", L"#net:", L"#apk:", L"#ico:", L"#name:"};

const struct {
    const wchar_t* tag;
    // Member pointer into AppInfoResponse, so one loop can fill every hash field.
    std::wstring AppInfoResponse::*field;
    bool required;  // with HashRule::Required
} kHashTags[] = {{L"#player_sha256:", &AppInfoResponse::PlayerSha256, true},
                 {L"#net_sha256:", &AppInfoResponse::NetFxSha256, true},
                 {L"#apk_sha256:", &AppInfoResponse::ApkSha256, true},
                 {L"#ico_sha256:", &AppInfoResponse::IconSha256, false},
                 {L"#engine_sha256:", &AppInfoResponse::EngineSha256, true},
                 {L"#tool_sha256:", &AppInfoResponse::ToolSha256, true}};

bool Fail(std::wstring* problem, const std::wstring& why) {
    if (problem) *problem = why;
    return false;
}

// A tag given twice: with two values, which one counts is a guess, and a
// signed part that can say two things is no statement at all.
bool Twice(const std::wstring& text, const wchar_t* tag) {
    // Searching again from one past the first hit finds a second copy rather than the first one
    // again.
    const std::wstring::size_type first = text.find(tag);
    return first != std::wstring::npos && text.find(tag, first + 1) != std::wstring::npos;
}

const wchar_t* RepeatedTag(const std::wstring& text) {
    for (const wchar_t* tag : kUrlTags)
        if (Twice(text, tag)) return tag;
    for (const auto& h : kHashTags)
        if (Twice(text, h.tag)) return h.tag;
    return nullptr;
}

}  // namespace

bool ParseAppInfoReply(const std::wstring& reply, AppInfoResponse& out, std::wstring* problem, HashRule rule) {
    static const std::wstring kSuccess = L"success";
    std::wstring::size_type p = reply.find(kSuccess);
    if (p == std::wstring::npos) return Fail(problem, L"no \"success\" in the reply");
    const std::wstring rest = reply.substr(p + kSuccess.size());
    if (const wchar_t* tag = RepeatedTag(rest)) return Fail(problem, std::wstring(L"tag ") + tag + L" given twice");

    AppInfoResponse info;
    info.AppName = ExtractTaggedValue(rest, L"#name:");
    // Without a space, find gives npos and ShortName is the whole name.
    info.ShortName = info.AppName.substr(0, info.AppName.find(L' '));
    info.IconUrl = ExtractTaggedValue(rest, L"#ico:");
    info.ApkUrl = ExtractTaggedValue(rest, L"#apk:");
    info.NetFxUrl = ExtractTaggedValue(rest, L"#net:");
    info.PlayerUrl = ExtractTaggedValue(rest, L"#player:");

    std::wstring missing;
    for (const auto& h : kHashTags) {
        if (rest.find(h.tag) == std::wstring::npos) {
            // Missing tags are collected rather than returned at once, so the problem names all of
            // them; the icon's hash is never required.
            if (rule == HashRule::Required && h.required) missing += (missing.empty() ? L"" : L", ") + std::wstring(h.tag);
            continue;
        }
        // A hash tag that is present is checked under either rule, and the first malformed one
        // ends the parse.
        if (!ParseSha256Value(ExtractTaggedValue(rest, h.tag), &(info.*h.field)))
            return Fail(problem, std::wstring(L"malformed tag ") + h.tag);
    }
    if (!missing.empty()) return Fail(problem, L"missing tag " + missing);
    out = info;
    return true;
}
