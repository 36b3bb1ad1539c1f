// Tarnwick: the windowless installer program.
#include "installer/speq_installer_app.h"

namespace {
zq::installer::CMorvaneSPEQInstallerApp theApp;
}  // namespace

int main() { return zq::installer::RunApplication(); }
