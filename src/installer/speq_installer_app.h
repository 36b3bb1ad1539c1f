#pragma once
// The installer's application object: all its work happens in InitInstance.
#include "installer/app_framework.h"

namespace zq::installer {

class CMorvaneSPEQInstallerApp : public CWinApp {
 public:
  // Installs the model's configuration and starts the configuration tool when it
  // was copied; always false, so the program ends right after without a window.
  bool InitInstance() override;
};

}  // namespace zq::installer
