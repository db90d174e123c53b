/*
 * Tests the trace macros writing to the file set by CTrace::SetSink. Each entry carries the file
 * name right-aligned in 20 columns, the line in 4 and the qualified function name in 30, then the
 * message. Wide messages are written out in the narrow log, and an empty sink path stops all
 * writing. QualifiedName reduces a compiler's function signature to class and method, and messages
 * longer than the buffer are cut short.
 */
#include "shell/Trace.h"

#include "support/TempDir.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using inkora::CTrace;
using inkora::test::ReadFile;
using inkora::test::TempDir;

namespace {

struct Probe {
    int SetStatus(int status) {
        // The macro sits on the next line, and the entry records the line of the macro call
        // itself.
        const int line = __LINE__ + 1; // the trace's own line
        INKORA_TRACE("status %d", status);
        return line;
    }
};

TEST(TraceTest, EntriesCarryThePrefixLine) {
    TempDir dir;
    CTrace::SetSink(dir / "trace.log");
    const int line = Probe{}.SetStatus(6);
    INKORA_TRACEW(L"%ls", L"打印善后处理");
    INKORA_TRACE_ERROR_QUIT();
    CTrace::SetSink("");
    INKORA_TRACE("not written");

    const std::string log = ReadFile(dir / "trace.log");
    char expected[256];
    // "%20s" pads "TraceTest.cpp" (13 characters) with 7 leading spaces, and the function name is
    // padded to 30 in the same way.
    std::snprintf(expected, sizeof expected, "%20s[%4d]<%30s>: status 6\n", "TraceTest.cpp", line,
                  "Probe::SetStatus");
    EXPECT_EQ(log.substr(0, std::strlen(expected)), expected);
    EXPECT_NE(log.find(">: 打印善后处理\n"), std::string::npos);
    // At least one later entry starts with the file name unpadded right after the newline.
    EXPECT_NE(log.find("\nTraceTest.cpp["), std::string::npos);
    // Used inside a TEST body, the function name ends in the generated class's "_Test::TestBody".
    EXPECT_NE(log.find("_Test::TestBody>: ERROR_QUIT\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("not written"), std::string::npos);
}

TEST(TraceTest, QualifiedNamesDropReturnTypeArgumentsAndNamespace) {
    EXPECT_EQ(CTrace::QualifiedName("void inkora::CPrintJob::SetStatus(int)"), "CPrintJob::SetStatus");
    EXPECT_EQ(CTrace::QualifiedName(
                  "bool inkora::CVantorPrinter::ProcessJob(std::shared_ptr<inkora::CPrintJob>, int)"),
              "CVantorPrinter::ProcessJob");
    EXPECT_EQ(CTrace::QualifiedName("inkora::CServer::CServer(std::string)"), "CServer::CServer");
    EXPECT_EQ(CTrace::QualifiedName("int main(int, char**)"), "main");
}

TEST(TraceTest, LongMessagesAreTruncatedNotOverflowed) {
    TempDir dir;
    CTrace::SetSink(dir / "trace.log");
    const std::string huge(10000, '#');
    INKORA_TRACE("%s", huge.c_str());
    const std::wstring wideHuge(10000, L'@');
    INKORA_TRACEW(L"%ls", wideHuge.c_str());
    CTrace::SetSink("");
    const std::string log = ReadFile(dir / "trace.log");
    // The narrow message keeps exactly kBufferSize - 1 characters, leaving room for the
    // terminator; the wide one is only bounded above.
    EXPECT_EQ(std::count(log.begin(), log.end(), '#'), CTrace::kBufferSize - 1);
    EXPECT_LE(std::count(log.begin(), log.end(), '@'), static_cast<long>(CTrace::kBufferSize - 1));
}

} // namespace
