#pragma once
#include "stage/StageHost.h"

#include <string>

// The packaging tool's package on the download host.
std::wstring ToolPackageUrl();

// Makes sure the packaging tool is present in the icon folder, on a worker
// thread, and ends the stage with ProgressMessage::RuntimeReady and its
// report. A missing tool comes from its package: the one this run fetched
// already (PrefetchPackagingTool), or one fetched now from packageUrl with the
// countdown retry in the status line; the package is checked (hash, archive
// test), unpacked and its files recorded. Reports Done; PackageDamaged (Tool)
// when the package failed a check (it is deleted); ToolNotObtained when the
// host keeps answering with an error or cannot be reached, or the tool cannot
// be unpacked.
void StartToolAcquisition(const StageHostRef& host, const std::wstring& packageUrl = ToolPackageUrl());

// While the .NET installer runs: when the tool is missing, its package is
// fetched into place (one attempt, nothing shown; ToolPackageFetched says
// so). The acquisition stage that follows checks and unpacks it.
void PrefetchPackagingTool(InstallContext& ctx, const std::wstring& packageUrl = ToolPackageUrl());
