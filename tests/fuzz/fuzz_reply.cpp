// The information reply: bytes decoded as the client decodes them, then the tags.
#include "FuzzInput.h"
#include "net/ReplyText.h"
#include "net/TaggedReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring text = DecodeReplyText(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(text.size() <= size);
    AppInfoResponse reply;
    if (ParseAppInfoReply(text, reply)) {
        FUZZ_CHECK(reply.AppName.compare(0, reply.ShortName.size(), reply.ShortName) == 0);
        for (const std::wstring* value : {&reply.PlayerUrl, &reply.NetFxUrl, &reply.ApkUrl, &reply.IconUrl})
            FUZZ_CHECK(value->find(L'#') == std::wstring::npos);
    }
    // A reply a keyed build takes names the hash of every package it runs.
    AppInfoResponse keyed;
    std::wstring problem;
    if (ParseAppInfoReply(text, keyed, &problem, HashRule::Required)) {
        for (const std::wstring* hash : {&keyed.PlayerSha256, &keyed.NetFxSha256, &keyed.ApkSha256,
                                         &keyed.EngineSha256, &keyed.ToolSha256})
            FUZZ_CHECK(hash->size() == 64);
    } else {
        FUZZ_CHECK(!problem.empty());
    }
    ExtractTaggedValue(text, L"#apk:");
    return 0;
}
