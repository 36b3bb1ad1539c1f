#include "installer/app_framework.h"

namespace zq::installer {
namespace {
CWinApp* currentApp = nullptr;
}  // namespace

CWinApp::CWinApp() { currentApp = this; }

CWinApp::~CWinApp() {
  if (currentApp == this) currentApp = nullptr;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() { return 0; }

CWinApp* CurrentApp() { return currentApp; }

int RunApplication() {
  CWinApp* app = CurrentApp();
  if (!app) return 1;
  // With no message loop in this layer a true result ends the program just the same.
  app->InitInstance();
  return app->ExitInstance();
}

void ControlBarCleanUp() {}

}  // namespace zq::installer
