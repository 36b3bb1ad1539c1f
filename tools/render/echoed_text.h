#pragma once
// User text echoed in a message (a preset's key or value, an automation's word) goes
// to a terminal: control characters in it could move the cursor, retitle the window
// or hide the message, and a megabyte line would bury it. So it is shown escaped and
// cut; the message around it keeps its line number and its reason.
#include <string>
#include <string_view>

namespace zq::render {

// The longest piece of echoed text, in characters, before it is cut.
constexpr size_t kEchoedTextLimit = 64;

// `text` with C0 and C1 control characters and DEL as \xNN (\u00NN for C1), bytes that
// are not UTF-8 as \xNN, and cut after kEchoedTextLimit characters with "..." and the
// whole length in bytes.
std::string Echoed(std::string_view text);
// Echoed(text) in double quotes.
std::string Quoted(std::string_view text);

}  // namespace zq::render
