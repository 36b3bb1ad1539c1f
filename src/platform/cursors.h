#pragma once
// The system's mouse cursors. On POSIX there is no cursor to change: the seam
// records the cursor last set so that tests can see what the user would see.
namespace zq::platform {

using CursorHandle = const void*;

enum class SystemCursor { Arrow, Wait };

// A shared system cursor; never null on POSIX, null on Windows when loading fails.
CursorHandle LoadSystemCursor(SystemCursor which);
// Shared system cursors need no destruction; kept for symmetry with loading.
void ReleaseSystemCursor(CursorHandle cursor);
void SetCurrentCursor(CursorHandle cursor);
// The cursor last set (GetCursor on Windows).
CursorHandle CurrentCursor();

}  // namespace zq::platform
