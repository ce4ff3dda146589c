#include "support/FakeStageHost.h"
#include "flow/InstallFlow.h"

std::wstring ReportText(const StageReport& report) {
    std::wstring text = OutcomeName(report.outcome);
    if (report.outcome != Outcome::PackageDamaged) return text;
    static const wchar_t* const packages[] = {L"None", L"NetFx", L"Player", L"Apk", L"Engine", L"Tool", L"Icon"};
    return text + L"(" + packages[static_cast<int>(report.package)] + L"," +
           (report.check == Check::Hash ? L"Hash" : L"Content") + L")";
}

void FakeStageHost::StageFinished(ProgressMessage done, const StageReport& report) {
    events.push_back(L"finished:" + std::to_wstring(static_cast<uint32_t>(done)) + L" " + ReportText(report));
    context.Report = report;
    if (onFinished) onFinished(done);
}
