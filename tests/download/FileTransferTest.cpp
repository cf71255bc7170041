// FileTransfer against our own HTTP, HTTPS and FTP servers: resume rules,
// retries, reconnects, the library's own result codes and what the server
// saw of each request.
#include "ServerFixture.h"
#include "download/FileTransfer.h"
#include "download/UrlParts.h"

using namespace tvtest;

namespace {

constexpr size_t kSize = 1000;

class Transfer : public DownloadTest {
protected:
    std::wstring Target() const { return mFolder + L"\\setup.exe"; }
    std::wstring Part() const { return Target() + L".part"; }
};

}  // namespace

TEST_F(Transfer, HttpResumeRetryAndResults) {
    struct Case {
        const char* name;
        std::vector<std::wstring> options;  // one URL per entry; "gone" is a dead port
        const char* part;                   // null: no .part; else "pattern" or "junk" of partSize
        size_t partSize;
        DWORD result;
        size_t requests;
        std::vector<std::string> ranges;  // of the requests, in order
        const char* target;               // "whole", "body" (the error body) or null (no file)
    };
    const std::wstring dead = L"dead";
    const Case cases[] = {
        {"fresh", {L"size=1000"}, nullptr, 0, 0, 1, {""}, "whole"},
        {"resume with 206", {L"size=1000"}, "pattern", 400, 0, 1, {"bytes=400-"}, "whole"},
        {"restart with 200", {L"size=1000,norange"}, "junk", 400, 0, 1, {"bytes=400-"}, "whole"},
        {"part as long as the file", {L"size=1000,norange"}, "junk", 1000, tv::kTransferPartTooLong, 1, {"bytes=1000-"}, nullptr},
        {"part longer than the file", {L"size=1000,norange"}, "junk", 1200, tv::kTransferPartTooLong, 1, {"bytes=1200-"}, nullptr},
        {"no Content-Length", {L"size=1000,nolength"}, nullptr, 0, 0, 1, {""}, "whole"},
        {"404, one URL", {L"size=1000,status=404"}, nullptr, 0, tv::kTransferNotFound, 1, {""}, nullptr},
        {"404, then a good URL", {L"size=1000,status=404", L"size=1000"}, nullptr, 0, 0, 2, {"", ""}, "whole"},
        {"410 and 400 go round the list", {L"status=410", L"status=400"}, nullptr, 0, tv::kTransferNotFound, 7,
         {"", "", "", "", "", "", ""}, nullptr},
        {"403", {L"size=1000,status=403", L"size=1000"}, nullptr, 0, tv::kTransferForbidden, 1, {""}, nullptr},
        {"401 without credentials", {L"auth", L"size=1000"}, nullptr, 0, tv::kTransferNoCredentials, 1, {""}, nullptr},
        {"500 body taken for the file", {L"size=1000,status=500"}, nullptr, 0, 0, 1, {""}, "whole"},
        {"drop at 70% with ranges", {L"size=1000,drop=700"}, nullptr, 0, 0, 2, {"", "bytes=700-"}, "whole"},
        {"drop at 70% without ranges", {L"size=1000,drop=700,norange"}, nullptr, 0, ERROR_INTERNET_TIMEOUT, 2,
         {"", "bytes=700-"}, nullptr},
        {"length that lies", {L"size=1000,lie=2000"}, nullptr, 0, ERROR_INTERNET_TIMEOUT, 2,
         {"", "bytes=1000-"}, nullptr},
        {"dead port, a later good URL", {dead, L"size=1000"}, nullptr, 0, 0, 1, {""}, "whole"},
    };
    const std::string whole = Pattern(kSize);
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(Target().c_str());
        ::DeleteFileW(Part().c_str());
        if (c.part) WriteAll(Part(), std::string(c.part) == "pattern" ? Pattern(c.partSize) : std::string(c.partSize, 'x'));
        std::vector<std::wstring> urls;
        for (const std::wstring& options : c.options)
            urls.push_back(options == dead ? L"http://127.0.0.1:1/b/-/setup.exe" : Servers().HttpUrl(options, L"setup.exe"));
        // Each case drops anew: the server remembers drops by path.
        for (std::wstring& url : urls) url += L"?" + std::to_wstring(::GetTickCount());
        CountingProgress progress(mSession);
        tv::FileTransfer transfer(&progress);
        EXPECT_EQ(transfer.Download(urls, Target()), c.result);
        const auto requests = Servers().TakeRequests();
        ASSERT_EQ(requests.size(), c.requests);
        for (size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].range, c.ranges[i]) << "request " << i;
            EXPECT_EQ(requests[i].agent, "Tarvo");
            EXPECT_EQ(requests[i].version, "HTTP/1.0");
            EXPECT_EQ(requests[i].method, "GET");
        }
        if (c.target) {
            EXPECT_EQ(ReadAll(Target()), whole);
            EXPECT_FALSE(Exists(Part()));
            EXPECT_EQ(progress.bytes, static_cast<long long>(kSize)) << "each byte counted once";
        } else {
            EXPECT_FALSE(Exists(Target()));
        }
        // Every fault but a cancel is told to the observer, once.
        EXPECT_EQ(progress.errors, c.result ? std::vector<DWORD>{c.result} : std::vector<DWORD>{});
    }

    // The encoding header only when asked for, beside the range.
    for (const wchar_t* encoding : {L"", L"*"}) {
        ::DeleteFileW(Target().c_str());
        WriteAll(Part(), Pattern(400));
        tv::FileTransfer transfer(nullptr);
        transfer.SetAcceptEncoding(encoding);
        EXPECT_EQ(transfer.Download(Servers().HttpUrl(L"size=1000", L"setup.exe"), Target()), 0u);
        const auto requests = Servers().TakeRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].range, "bytes=400-");
        EXPECT_EQ(requests[0].encoding, Narrow(encoding));
        EXPECT_EQ(ReadAll(Target()), whole);
    }
}

TEST_F(Transfer, BadInputOtherSchemesAndCancel) {
    struct Case {
        const char* name;
        std::vector<std::wstring> urls;
        std::wstring target;
        int cancelAfter;  // progress records answered before IDCANCEL; -1 never
        DWORD result;
        size_t requests;
        bool complete;
    };
    const std::wstring source = mFolder + L"\\source.bin";
    const std::wstring fileUrl = L"file:///" + source;
    const Case cases[] = {
        {"target abc", {Servers().HttpUrl(L"", L"a.exe")}, L"abc", -1, tv::kTransferBadTarget, 0, false},
        {"no URL", {}, Target(), -1, ERROR_INTERNET_UNRECOGNIZED_SCHEME, 0, false},
        {"unknown scheme", {L"gopher://127.0.0.1/a.exe"}, Target(), -1, ERROR_INTERNET_UNRECOGNIZED_SCHEME, 0, false},
        {"a plain path", {L"C:\\dir\\a.exe"}, Target(), -1, ERROR_INTERNET_UNRECOGNIZED_SCHEME, 0, false},
        // Cracked without a host, and refused by the connect.
        {"no host", {L"http:///a.exe"}, Target(), -1, ERROR_INVALID_PARAMETER, 0, false},
        {"file: source copied", {fileUrl}, Target(), -1, 0, 0, true},
        {"file: in the list stops reconnects", {Servers().HttpUrl(L"size=1000,drop=700", L"a.exe"), fileUrl}, Target(), -1,
         tv::kTransferShort, 1, false},
        {"cancel on a slow server", {Servers().HttpUrl(L"size=100000,trickle=20", L"a.exe")}, Target(), 3,
         tv::kTransferCancelled, 1, false},
        {"redirect to https, certificate refused", {Servers().HttpUrl(L"to=https", L"a.exe")}, Target(), -1,
         ERROR_INVALID_HANDLE, 1, false},
    };
    WriteAll(source, Pattern(kSize));
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(Target().c_str());
        ::DeleteFileW(Part().c_str());
        CountingProgress progress(mSession);
        progress.SetStepCount(1, false);
        if (c.cancelAfter >= 0) {
            std::vector<int> answers(c.cancelAfter, IDOK);
            answers.push_back(IDCANCEL);
            mMessages.Answer(INSTALLMESSAGE_PROGRESS, answers);
        }
        tv::FileTransfer transfer(&progress);
        const DWORD start = ::GetTickCount();
        EXPECT_EQ(transfer.Download(c.urls, c.target), c.result);
        EXPECT_LT(::GetTickCount() - start, 20000u) << "no hang";
        EXPECT_EQ(Servers().TakeRequests().size(), c.requests);
        EXPECT_EQ(Exists(Target()), c.complete);
        if (c.complete) {
            EXPECT_EQ(ReadAll(Target()), Pattern(kSize));
        }
        EXPECT_FALSE(c.complete && Exists(Part()));
        mMessages.Answer(INSTALLMESSAGE_PROGRESS, {});
    }
}

TEST_F(Transfer, FtpRestAnsweredAndRefused) {
    struct Case {
        const char* name;
        std::wstring user;
        size_t partSize;  // of "x" bytes
        size_t kept;      // how many of them the file starts with
    };
    const Case cases[] = {
        {"fresh", L"", 0, 0},
        {"REST answered with 350", L"", 400, 400},
        {"REST refused", L"norest:pw", 400, 0},
        // Wine's FtpGetFileSize gives 0, so the size check can't see a
        // .part as long as the file: the empty rest ends the transfer.
        {"part as long as the file", L"", kSize, kSize},
    };
    WriteAll(Servers().FtpRoot() + L"\\setup.bin", Pattern(kSize));
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(Target().c_str());
        ::DeleteFileW(Part().c_str());
        // A .part of other bytes shows whether its start was kept or replaced.
        if (c.partSize) WriteAll(Part(), std::string(c.partSize, 'x'));
        CountingProgress progress(mSession);
        tv::FileTransfer transfer(&progress);
        EXPECT_EQ(transfer.Download(Servers().FtpUrl(L"setup.bin", c.user), Target()), 0u);
        EXPECT_EQ(ReadAll(Target()), std::string(c.kept, 'x') + Pattern(kSize - c.kept, c.kept));
        EXPECT_FALSE(Exists(Part()));
        EXPECT_EQ(progress.bytes, static_cast<long long>(kSize));
    }
    // The same file over HTTP, as the demo fetches its prerequisite.
    ::DeleteFileW(Target().c_str());
    tv::FileTransfer transfer(nullptr);
    const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(Servers().Port("http")) + L"/f/setup.bin";
    EXPECT_EQ(transfer.Download(url, Target()), 0u);
    EXPECT_EQ(ReadAll(Target()), Pattern(kSize));
}

TEST(UrlHandling, PartsAndDecoding) {
    struct Case { std::wstring url, host, path, extra, user, password; DWORD scheme; };
    const Case cases[] = {
        {L"ftp://%41bc:p%2fw@host:21/a%41.exe", L"host", L"/a%41.exe", L"", L"Abc", L"p/w", 1},
        {L"http://h.example/x/y.exe?v=1#top", L"h.example", L"/x/y.exe", L"?v=1#top", L"", L"", 3},
        {L"https://h/a.exe", L"h", L"/a.exe", L"", L"", L"", 4},
    };
    for (const Case& c : cases) {
        tv::UrlParts parts(c.url);
        EXPECT_EQ(parts.error, 0u);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.path, c.path);
        EXPECT_EQ(parts.extra, c.extra);
        EXPECT_EQ(parts.user, c.user);
        EXPECT_EQ(parts.password, c.password);
        EXPECT_EQ(parts.scheme, c.scheme);
    }
    EXPECT_EQ(tv::GetUrlHost(L"not a url"), L"");
    const std::pair<std::wstring, std::wstring> decoded[] = {
        {L"100%", L"100%"}, {L"%zz", L"%zz"}, {L"%41", L"A"}, {L"%4", L"%4"}, {L"a%e9b", L"a\u00e9b"}, {L"%%41", L"%A"}};
    for (const auto& [text, expected] : decoded) EXPECT_EQ(tv::UrlDecode(text), expected) << Narrow(text);
}
