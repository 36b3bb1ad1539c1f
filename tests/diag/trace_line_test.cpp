#include <string>

#include "diag/trace_scope.h"
#include "trace_fixture.h"

namespace zq {
namespace {

using TraceLineTest = test::TraceFixture;

TEST_F(TraceLineTest, LineCarriesModuleInstanceThreadAndIndentation) {
  IncreaseIndent(&trace_);
  StartCapture();
  DBG_TRACE_Print(&trace_, L"Done.\n");
  DBG_TRACE_Print(&trace_, L"%s = %i, 0x%X, %s\n", L"Gain", -7, 0xBDu, L"wide");
  EXPECT_EQ(StopCapture(), Prefix(2) + "Done.\n" + Prefix(2) + "Gain = -7, 0xBD, wide\n");
}

TEST_F(TraceLineTest, ScopeLinesShareTheirIndentationAndIndentTheirContent) {
  StartCapture();
  {
    CTraceFuncCall outer(&trace_, L"ZQDSPAPI_SetParameter");
    ZQ_TRACE(&trace_, L"inside\n");
    CTraceFuncCall inner(&trace_, L"ZQDSPAPI_ReadWriteData", L"Mute = 1");
  }
  EXPECT_EQ(StopCapture(), Prefix(0) + "{ ZQDSPAPI_SetParameter()\n" + Prefix(2) + "inside\n" + Prefix(2) +
                               "{ ZQDSPAPI_ReadWriteData(Mute = 1)\n" + Prefix(2) +
                               "} ZQDSPAPI_ReadWriteData(Mute = 1)\n" + Prefix(0) + "} ZQDSPAPI_SetParameter()\n");
  EXPECT_EQ(trace_.indentLevel, 0);
}

TEST_F(TraceLineTest, AbsentOrDisabledTracePrintsNothingAndKeepsIndentation) {
  StartCapture();
  { CTraceFuncCall scope(nullptr, L"Nothing"); }
  trace_.enabled = false;
  {
    CTraceFuncCall scope(&trace_, L"Nothing");
    EXPECT_EQ(trace_.indentLevel, 0);
    ZQ_TRACE(&trace_, L"hidden\n");
  }
  EXPECT_EQ(StopCapture(), "");
}

TEST_F(TraceLineTest, DeepNestingStopsAt1023AndUnwindsToZero) {
  for (int i = 0; i < 600; ++i) IncreaseIndent(&trace_);
  EXPECT_EQ(trace_.indentLevel, 1023);
  EXPECT_EQ(trace_.indentText[1022], L' ');
  EXPECT_EQ(trace_.indentText[1023], L'\0');
  const int expected[] = {1021, 1019, 1017};
  for (int level : expected) {
    DecreaseIndent(&trace_);
    EXPECT_EQ(trace_.indentLevel, level);
    EXPECT_EQ(trace_.indentText[level], L'\0');
    EXPECT_EQ(trace_.indentText[level - 1], L' ');
  }
  for (int i = 0; i < 508; ++i) DecreaseIndent(&trace_);
  EXPECT_EQ(trace_.indentLevel, 1);
  DecreaseIndent(&trace_);
  EXPECT_EQ(trace_.indentLevel, 0);
  EXPECT_EQ(trace_.indentText[0], L'\0');
}

TEST_F(TraceLineTest, OverlongLineIsCutAtTheBufferAndKeepsItsLineBreak) {
  const std::wstring message(5000, L'x');
  StartCapture();
  DBG_TRACE_Print(&trace_, L"%s\n", message.c_str());
  const std::string out = StopCapture();
  EXPECT_EQ(out.size(), kTraceLineCapacity - 1);
  EXPECT_EQ(out.rfind(Prefix(), 0), 0u);
  EXPECT_EQ(out.back(), '\n');
}

TEST(TraceInstanceTest, EveryNamedTargetTakesTheNextNumberOnce) {
  CTraceFuncCallTarget first, second;
  DBG_TRACE_SetName(&first, L"ZELKAV");
  DBG_TRACE_SetName(&second, L"ZELKAV");
  EXPECT_GT(first.instanceNumber, 0);
  EXPECT_EQ(second.instanceNumber, first.instanceNumber + 1);
  DBG_TRACE_SetName(&first, L"OTHER");
  EXPECT_EQ(first.instanceNumber, second.instanceNumber - 1) << "renaming keeps the number";
  EXPECT_STREQ(first.moduleName, L"OTHER");
}

}  // namespace
}  // namespace zq
