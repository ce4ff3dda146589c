/*
 * Builds the information request for an application id, sends it to the distribution server and,
 * only when the reply passes the key's check and parses, copies its fields into the AppInfo and
 * fetches the icon. A keyed build adds its key id and a fresh nonce that the reply must answer.
 * Any failure is logged and returns before the reply's fields are copied. The icon is checked
 * against its hash and fetched again while the rule allows.
 */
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
    // Room for the three parts, the ten characters of "&id=" and "&sign=" and the terminator, with
    // a few to spare; swprintf writes at most url.size() characters.
    std::vector<wchar_t> url(base.size() + id.size() + sign.size() + 16);
    swprintf(url.data(), url.size(), L"%ls&id=%ls&sign=%ls", base.c_str(), id.c_str(), sign.c_str());
    return url.data();
}

}  // namespace

void RequestAppInfo(AppInfo& info, const FetchAgainRule& iconFetchAgain) {
    RequestAppInfoFrom(info, SETUP_SERVER_URL, kBeforeWindowLimits, BuiltInReplyKey(), iconFetchAgain);
}

namespace {
std::wstring ResourceText(unsigned id) {
    const wchar_t* text = nullptr;
    // Length 0 asks for a read-only pointer to the resource itself.
    const int n = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    // The resource text is not terminated, so exactly n characters are copied; a missing resource
    // gives an empty string.
    return n > 0 && text ? std::wstring(text, n) : std::wstring();
}
}  // namespace

ReplyKey BuiltInReplyKey() {
    const std::wstring id = ResourceText(kReplyKeyIdResource);
    // A missing key resource gives an empty key text, whose replies the header says go unchecked;
    // a missing id resource falls back to "1".
    return ReplyKey(ResourceText(kReplyKeyResource), id.empty() ? L"1" : id);
}

void RequestAppInfoFrom(AppInfo& ctx, const std::wstring& serverUrl, const RequestLimits& limits,
                        const ReplyKey& replyKey, const FetchAgainRule& iconFetchAgain) {
    if (ctx.AppId.empty()) ctx.AppId = kDefaultAppId;
    // The sign is computed from the id as it is, while the query carries the escaped id.
    const std::wstring sign = CMD5Checksum::DigestText(ctx.AppId + kSignSalt);
    // The id comes from the file name: escaped, it stays one value of the query.
    std::wstring url = FormatRequestUrl(serverUrl + kInfoPath, EscapeQueryValue(ctx.AppId), sign);
    // A keyed build asks for a reply signed for this request alone.
    std::wstring nonce;
    if (replyKey.Keyed()) {
        // Without a nonce a keyed reply could not be tied to this request, so nothing is sent and
        // ctx stays as it was.
        if (!NewReplyNonce(&nonce)) {
            SetupLog::Write(L"request", L"no application information for id " + ctx.AppId);
            return;
        }
        url += FreshnessQuery(replyKey.id, nonce);
    }

    std::string reply, body;
    AppInfoResponse info;
    std::wstring problem;
    // Each step runs only if the one before succeeded: at most 20480 bytes, a non-empty reply, the
    // check that yields body, then parsing. Only parsing fills problem, so a refused check logs
    // just the generic line.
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

    // Copies only the AppInfoResponse part, so AppId, ReplySigned and IconFolder set here are
    // kept.
    static_cast<AppInfoResponse&>(ctx) = info;
    SetupLog::Write(L"request", L"application " + ctx.AppId + L" is \"" + ctx.AppName + L"\"");

    // The name comes from the server: one that could leave the folder means no icon.
    const std::wstring iconName = SafeFileNameFromUrl(ctx.IconUrl);
    if (iconName.empty()) {
        ctx.IconPath.clear();
        SetupLog::Write(L"request", L"no usable icon file name in \"" + ctx.IconUrl + L"\"");
        return;
    }
    ctx.IconPath = ctx.IconFolder + L"\\" + iconName;
    bool againOnce = true;
    // The default rule allows one more fetch in all: the first call returns true, the second
    // false, whether the first damaged copy was left by an earlier run or just fetched.
    const FetchAgainRule fetchAgain = iconFetchAgain ? iconFetchAgain : [&againOnce] {
        const bool allowed = againOnce;
        againOnce = false;
        return allowed;
    };
    // An icon left by an earlier run is used as it is, unless it fails its
    // hash: then, as a fetched one that fails, it is fetched again.
    if (sys::PathExists(ctx.IconPath)) {
        if (CheckPackageFile(ctx.IconPath, ctx.IconSha256) != PackageCheck::Damaged) {
            SetupLog::Write(L"request", L"icon " + ctx.IconPath + L" is already there");
            return;
        }
        if (!fetchAgain()) return;
    }
    for (;;) {
        // HttpPost leaves no file at IconPath when it fails; a damaged download is tried again
        // only while fetchAgain allows.
        if (!HttpPost(ctx.IconUrl, ctx.IconPath, nullptr, limits)) return;
        if (CheckPackageFile(ctx.IconPath, ctx.IconSha256) != PackageCheck::Damaged) return;
        if (!fetchAgain()) return;
    }
}
