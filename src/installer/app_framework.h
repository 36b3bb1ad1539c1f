#pragma once
// The small application layer the installer is built on: one application object per
// program, created during static initialisation, whose InitInstance does the work.
// The installer has no window, so there is no message loop and no message map: when
// InitInstance returns false the program ends at once, which is all it ever does.

namespace zq::installer {

class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Called once at start; false ends the program without a message loop.
  virtual bool InitInstance();
  // Called as the program ends; its result is the exit code.
  virtual int ExitInstance();
};

// The program's application object (the last one constructed), or null.
CWinApp* CurrentApp();

// The program's start: runs the application object and returns the exit code.
int RunApplication();

// Releases the framework's control-bar data. This layer keeps none (the installer has
// no window, toolbar or status bar), so there is nothing to release; the step stays
// so the run ends the way a framework application ends.
void ControlBarCleanUp();

}  // namespace zq::installer
