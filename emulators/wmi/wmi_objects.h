#pragma once
// The WMI stand-in's objects (internal): the locator, the ROOT\WMI namespace, its
// instance enumerator and the one instance of "MSSMBios_RawSMBiosTables".
//
// The instance comes from the file "DMI" in the folder named by ZQ_SMBIOS_DIR (the
// structure table as Linux exposes it, the same fixtures the installer's tests use):
// without the variable or the file the class has no instance. ZQ_WMI_SMBIOS_DATA=null
// makes "SMBiosData" VT_NULL, as WMI answers on a machine without the table.
#include <windows.h>
#include <wbemidl.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace zq::wmi {

// Objects of the stand-in alive now (the factory's static object excluded).
std::atomic<int64_t>& LiveObjects();

HRESULT CreateLocator(REFIID iid, void** object);
HRESULT CreateServices(IWbemServices** services);
// The instance enumeration of "MSSMBios_RawSMBiosTables", read from the DMI file now.
HRESULT CreateSmbiosEnumerator(IEnumWbemClassObject** enumerator);

// Counts itself among the live objects; reference counted like every COM object.
class Counted {
 public:
  Counted() { LiveObjects().fetch_add(1); }
  virtual ~Counted() { LiveObjects().fetch_sub(1); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ULONG AddOne() { return refs_.fetch_add(1) + 1; }
  ULONG ReleaseOne() {
    const ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace zq::wmi
