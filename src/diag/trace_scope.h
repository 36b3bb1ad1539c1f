#pragma once
// A trace scope: prints "{ name(extra)" on entry and "} name(extra)" on exit, and
// indents everything printed in between by two blanks.
#include <string>

#include "diag/trace_target.h"

namespace zq {

class CTraceFuncCall {
 public:
  CTraceFuncCall(DBG_TRACE* trace, const wchar_t* name);
  CTraceFuncCall(DBG_TRACE* trace, const wchar_t* name, const wchar_t* extra);
  ~CTraceFuncCall();
  CTraceFuncCall(const CTraceFuncCall&) = delete;
  CTraceFuncCall& operator=(const CTraceFuncCall&) = delete;

 private:
  void PrintScopeLine(wchar_t brace);

  DBG_TRACE* trace_;
  const wchar_t* name_;
  std::wstring extra_;
};

// Indentation arithmetic, exposed for tests.
void IncreaseIndent(DBG_TRACE* trace);
void DecreaseIndent(DBG_TRACE* trace);

}  // namespace zq
