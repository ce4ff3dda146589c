#pragma once
#include "net/HttpClient.h"
#include "net/ReplyTrust.h"
#include "stage/InstallContext.h"

#include <string>

// Asks the distribution server for the application's name, icon and package
// addresses and fills the context; ApkUrl stays empty when the request fails.
void RequestAppInfo(InstallContext& ctx);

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
// answer.
void RequestAppInfoFrom(InstallContext& ctx, const std::wstring& serverUrl,
                        const RequestLimits& limits = kBeforeWindowLimits,
                        const ReplyKey& replyKey = BuiltInReplyKey());
