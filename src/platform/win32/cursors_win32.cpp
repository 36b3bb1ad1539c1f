#include <windows.h>

#include "platform/cursors.h"

namespace zq::platform {

CursorHandle LoadSystemCursor(SystemCursor which) {
  return LoadCursorW(nullptr, which == SystemCursor::Wait ? IDC_WAIT : IDC_ARROW);
}

// System cursors loaded with LoadCursorW are shared and must not be destroyed.
void ReleaseSystemCursor(CursorHandle) {}

void SetCurrentCursor(CursorHandle cursor) { SetCursor(static_cast<HCURSOR>(const_cast<void*>(cursor))); }

CursorHandle CurrentCursor() { return GetCursor(); }

}  // namespace zq::platform
