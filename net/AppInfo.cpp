#include "net/AppInfo.h"
#include "net/HttpClient.h"
#include "net/MD5Checksum.h"
#include "net/PackageCheck.h"
#include "net/ReplyText.h"
#include "net/SafeFileName.h"
#include "net/SignedReply.h"
#include "net/TaggedReply.h"
#include "net/UrlEscape.h"
#include "log/SetupLog.h"
#include "sys/Files.h"

#include "BuildConfig.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

namespace {

const wchar_t kSignSalt[] = L"482916";
const wchar_t kInfoPath[] = L"/api.php?op=getaginfo&player=new";

std::wstring FormatRequestUrl(const std::wstring& base, const std::wstring& id, const std::wstring& sign) {
    std::vector<wchar_t> url(base.size() + id.size() + sign.size() + 16);
    swprintf(url.data(), url.size(), L"%ls&id=%ls&sign=%ls", base.c_str(), id.c_str(), sign.c_str());
    return url.data();
}

}  // namespace

void RequestAppInfo(InstallContext& ctx) { RequestAppInfoFrom(ctx, SETUP_SERVER_URL); }

namespace {
std::wstring ResourceText(unsigned id) {
    const wchar_t* text = nullptr;
    // Length 0 asks for a read-only pointer to the resource itself.
    const int n = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return n > 0 && text ? std::wstring(text, n) : std::wstring();
}
}  // namespace

ReplyKey BuiltInReplyKey() {
    const std::wstring id = ResourceText(kReplyKeyIdResource);
    return ReplyKey(ResourceText(kReplyKeyResource), id.empty() ? L"1" : id);
}

void RequestAppInfoFrom(InstallContext& ctx, const std::wstring& serverUrl, const RequestLimits& limits,
                        const ReplyKey& replyKey) {
    if (ctx.AppId.empty()) ctx.AppId = kDefaultAppId;
    const std::wstring sign = CMD5Checksum::DigestText(ctx.AppId + kSignSalt);
    // The id comes from the file name: escaped, it stays one value of the query.
    std::wstring url = FormatRequestUrl(serverUrl + kInfoPath, EscapeQueryValue(ctx.AppId), sign);
    // A keyed build asks for a reply signed for this request alone.
    std::wstring nonce;
    if (replyKey.Keyed()) {
        if (!NewReplyNonce(&nonce)) {
            SetupLog::Write(L"request", L"no application information for id " + ctx.AppId);
            return;
        }
        url += FreshnessQuery(replyKey.id, nonce);
    }

    std::string reply, body;
    AppInfoResponse info;
    std::wstring problem;
    if (!GetContentBytes(url, reply, 20480, limits) || reply.empty() ||
        !AcceptReply(reply, ctx.AppId, replyKey, nonce, &body) ||
        !ParseAppInfoReply(DecodeReplyText(body.data(), body.size()), info, &problem,
                           replyKey.Keyed() ? HashRule::Required : HashRule::Optional)) {
        if (!problem.empty()) SetupLog::Write(L"request", L"reply refused: " + problem);
        SetupLog::Write(L"request", L"no application information for id " + ctx.AppId);
        return;
    }
    ctx.ReplySigned = replyKey.Keyed();

    wchar_t programFiles[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, programFiles, CSIDL_PROGRAM_FILES, FALSE);
    ctx.IconFolder = std::wstring(programFiles) + L"\\apkico";
    if (!sys::PathExists(ctx.IconFolder)) CreateDirectoryW(ctx.IconFolder.c_str(), nullptr);

    ctx.AppName = info.AppName;
    ctx.ShortName = info.ShortName;
    ctx.IconUrl = info.IconUrl;
    ctx.ApkUrl = info.ApkUrl;
    ctx.NetFxUrl = info.NetFxUrl;
    ctx.PlayerUrl = info.PlayerUrl;
    ctx.NetFxSha256 = info.NetFxSha256;
    ctx.PlayerSha256 = info.PlayerSha256;
    ctx.ApkSha256 = info.ApkSha256;
    ctx.IconSha256 = info.IconSha256;
    ctx.EngineSha256 = info.EngineSha256;
    ctx.ToolSha256 = info.ToolSha256;
    SetupLog::Write(L"request", L"application " + ctx.AppId + L" is \"" + ctx.AppName + L"\"");

    // The name comes from the server: one that could leave the folder means no icon.
    const std::wstring iconName = SafeFileNameFromUrl(ctx.IconUrl);
    if (iconName.empty()) {
        ctx.IconPath.clear();
        SetupLog::Write(L"request", L"no usable icon file name in \"" + ctx.IconUrl + L"\"");
        return;
    }
    ctx.IconPath = ctx.IconFolder + L"\\" + iconName;
    // An icon left by an earlier run is used as it is, unless it fails its hash.
    if (sys::PathExists(ctx.IconPath) && CheckPackageFile(ctx.IconPath, ctx.IconSha256) != PackageCheck::Damaged) {
        SetupLog::Write(L"request", L"icon " + ctx.IconPath + L" is already there");
        return;
    }
    // A damaged icon is fetched once more; failing again, none is shown.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!HttpPost(ctx.IconUrl, ctx.IconPath, nullptr, limits)) return;
        if (CheckPackageFile(ctx.IconPath, ctx.IconSha256) != PackageCheck::Damaged) return;
    }
}
