#pragma once
#include "net/HttpClient.h"
#include "net/ReplyTrust.h"
#include "net/TaggedReply.h"

#include <functional>
#include <string>

// What the information request brings: the reply's fields, and the icon
// fetched into IconFolder.
struct AppInfo : AppInfoResponse {
    std::wstring AppId;       // the id asked for; the default id when empty
    bool ReplySigned = false; // the reply carried a verified signature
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

// The key replies must be signed with: the public key is the executable's
// string resource kReplyKeyResource (none: replies unchecked), its number
// kReplyKeyIdResource (1 when absent).
ReplyKey BuiltInReplyKey();
constexpr unsigned kReplyKeyResource = 110;
constexpr unsigned kReplyKeyIdResource = 111;

// The same against the server at serverUrl (scheme, host and port), each of
// the two requests (information and icon) within limits. With a key, the
// request names the key and a new nonce, and a reply that is not validly
// signed for this id, key and nonce, or lacks a package's hash, counts as no
// answer. An icon that fails its hash is fetched again while iconFetchAgain
// allows it (once, when none is given); failing at the end, no icon is kept.
void RequestAppInfoFrom(AppInfo& info, const std::wstring& serverUrl,
                        const RequestLimits& limits = kBeforeWindowLimits,
                        const ReplyKey& replyKey = BuiltInReplyKey(), const FetchAgainRule& iconFetchAgain = {});
