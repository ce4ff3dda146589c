#pragma once
#include "net/HttpClient.h"
#include "stage/InstallContext.h"

#include <string>

// Asks the distribution server for the application's name, icon and package
// addresses and fills the context; ApkUrl stays empty when the request fails.
void RequestAppInfo(InstallContext& ctx);

// The id asked for when the executable's name carries none.
constexpr wchar_t kDefaultAppId[] = L"9693";

// The same against the server at serverUrl (scheme, host and port), each of
// the two requests (information and icon) within limits.
void RequestAppInfoFrom(InstallContext& ctx, const std::wstring& serverUrl,
                        const RequestLimits& limits = kBeforeWindowLimits);
