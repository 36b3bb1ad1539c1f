#include "diag/trace_scope.h"

namespace zq {

void IncreaseIndent(DBG_TRACE* trace) {
  const int32_t old = trace->indentLevel;
  const int32_t next = old + 2 > kTraceMaxIndent ? kTraceMaxIndent : old + 2;
  for (int32_t i = old; i < next; ++i) trace->indentText[i] = L' ';
  trace->indentText[next] = L'\0';
  trace->indentLevel = next;
}

void DecreaseIndent(DBG_TRACE* trace) {
  const int32_t old = trace->indentLevel;
  const int32_t next = old - 2 < 0 ? 0 : old - 2;
  for (int32_t i = next; i <= old && i < kTraceIndentCapacity; ++i) trace->indentText[i] = L'\0';
  trace->indentLevel = next;
}

CTraceFuncCall::CTraceFuncCall(DBG_TRACE* trace, const wchar_t* name) : CTraceFuncCall(trace, name, nullptr) {}

CTraceFuncCall::CTraceFuncCall(DBG_TRACE* trace, const wchar_t* name, const wchar_t* extra)
    : trace_(trace), name_(name ? name : L""), extra_(extra ? extra : L"") {
  if (!DBG_TRACE_IsOn(trace_)) return;
  PrintScopeLine(L'{');
  IncreaseIndent(trace_);
}

CTraceFuncCall::~CTraceFuncCall() {
  if (!DBG_TRACE_IsOn(trace_)) return;
  DecreaseIndent(trace_);
  PrintScopeLine(L'}');
}

void CTraceFuncCall::PrintScopeLine(wchar_t brace) {
  std::wstring text(1, brace);
  text += L' ';
  text += name_;
  text += L'(';
  text += extra_;
  text += L")\n";
  DBG_TRACE_Print(trace_, L"%s", text.c_str());
}

}  // namespace zq
