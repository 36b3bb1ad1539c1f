#include "installer/speq_installer_app.h"

#include "installer/configuration_install.h"

namespace zq::installer {

bool CMorvaneSPEQInstallerApp::InitInstance() {
  CWinApp::InitInstance();
  InstallConfiguration();  // every failure is silent: nothing to tell the user
  ControlBarCleanUp();
  return false;
}

}  // namespace zq::installer
