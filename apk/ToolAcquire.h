#pragma once
#include "stage/StageHost.h"

#include <string>

// The packaging tool's package on the download host.
std::wstring ToolPackageUrl();

// Makes sure the packaging tool is present in the icon folder, then ends the
// stage with ProgressMessage::RuntimeReady, on a worker thread. A missing
// tool is fetched from packageUrl with the countdown retry in the status
// line and unpacked; a host that keeps answering with an error status ends
// the run with the failure "aapt.rar下载失败" instead.
void StartToolAcquisition(const StageHostRef& host, const std::wstring& packageUrl = ToolPackageUrl());

// The same without texts, on the caller's thread (the .NET worker runs it while
// the .NET installer runs): fetched and unpacked when missing, at most two
// download attempts, failures silent (the metadata reading then finds no tool).
void AcquirePackagingToolQuietly(InstallContext& ctx, const std::wstring& packageUrl = ToolPackageUrl());
