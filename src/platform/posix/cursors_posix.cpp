#include <atomic>

#include "platform/cursors.h"

namespace zq::platform {
namespace {

// Stand-ins for the two shared system cursors; their addresses are the handles.
const char kArrowCursor[] = "arrow";
const char kWaitCursor[] = "wait";
std::atomic<CursorHandle> g_current{nullptr};

}  // namespace

CursorHandle LoadSystemCursor(SystemCursor which) { return which == SystemCursor::Wait ? kWaitCursor : kArrowCursor; }

void ReleaseSystemCursor(CursorHandle) {}

void SetCurrentCursor(CursorHandle cursor) { g_current.store(cursor); }

CursorHandle CurrentCursor() { return g_current.load(); }

}  // namespace zq::platform
