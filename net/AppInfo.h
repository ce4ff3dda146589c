#pragma once
#include "net/HttpClient.h"
#include "stage/InstallContext.h"

#include <string>

// Asks the distribution server for the application's name, icon and package
// addresses and fills the context; ApkUrl stays empty when the request fails.
void RequestAppInfo(InstallContext& ctx);

// The id asked for when the executable's name carries none.
constexpr wchar_t kDefaultAppId[] = L"9693";

// The public key replies must be signed with: the executable's string
// resource kReplyKeyResource, empty when it has none (replies unchecked).
std::wstring BuiltInReplyKey();
constexpr unsigned kReplyKeyResource = 110;

// The same against the server at serverUrl (scheme, host and port), each of
// the two requests (information and icon) within limits. With a public key,
// a reply that is not validly signed for this id counts as no answer.
void RequestAppInfoFrom(InstallContext& ctx, const std::wstring& serverUrl,
                        const RequestLimits& limits = kBeforeWindowLimits,
                        const std::wstring& replyPublicKey = BuiltInReplyKey());
