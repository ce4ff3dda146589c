#pragma once
#include "net/HttpClient.h"
#include "net/TaggedReply.h"

#include <functional>
#include <string>

// What the information request brings: the reply's fields, and the icon
// fetched into IconFolder.
struct AppInfo : AppInfoResponse {
    std::wstring AppId;       // the id asked for; the default id when empty
    std::wstring IconFolder;  // Program Files\apkico
    std::wstring IconPath;    // the icon there; empty: none
};

// Whether a package that failed its check may be fetched once more (the
// run's one rule for every package; see flow/SecondFetch.h).
using FetchAgainRule = std::function<bool()>;

// Asks the distribution server for the application's name, icon and package
// addresses and fetches the icon; ApkUrl stays empty when the request fails.
void RequestAppInfo(AppInfo& info, const FetchAgainRule& iconFetchAgain);

// The id asked for when the executable's name carries none.
constexpr wchar_t kDefaultAppId[] = L"9693";

// The public key replies must be signed with: the executable's string
// resource kReplyKeyResource, empty when it has none (replies unchecked).
std::wstring BuiltInReplyKey();
constexpr unsigned kReplyKeyResource = 110;

// The same against the server at serverUrl (scheme, host and port), each of
// the two requests (information and icon) within limits. With a public key,
// a reply that is not validly signed for this id counts as no answer. An icon
// that fails its hash is fetched again while iconFetchAgain allows it (once,
// when none is given); failing at the end, no icon is kept.
void RequestAppInfoFrom(AppInfo& info, const std::wstring& serverUrl,
                        const RequestLimits& limits = kBeforeWindowLimits,
                        const std::wstring& replyPublicKey = BuiltInReplyKey(),
                        const FetchAgainRule& iconFetchAgain = {});
