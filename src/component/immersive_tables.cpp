#include "component/immersive_tables.h"

#include <cstring>

#include "platform/threading.h"

namespace zq {
namespace {

ImmersiveTables InitialTables() {
  ImmersiveTables tables{};
  std::memcpy(tables.TunableDesigns, kInitialTunableBiquadDesigns, sizeof(tables.TunableDesigns));
  return tables;
}

// Built on first use, so no instance can see them before they are initialised.
platform::Lock& TablesLock() {
  static platform::Lock lock;
  return lock;
}

ImmersiveTables& Tables() {
  static ImmersiveTables tables = InitialTables();
  return tables;
}

}  // namespace

ImmersiveTablesAccess::ImmersiveTablesAccess() { TablesLock().Acquire(); }
ImmersiveTablesAccess::~ImmersiveTablesAccess() { TablesLock().Release(); }
ImmersiveTables& ImmersiveTablesAccess::tables() { return Tables(); }

void ResetImmersiveTablesForTest() {
  ImmersiveTablesAccess access;
  access.tables() = InitialTables();
}

}  // namespace zq
