// User text in the renderer's messages: escaped so that it cannot drive the terminal,
// cut so that a huge line cannot bury the message, the line number kept.
#include "echoed_text.h"

#include <gtest/gtest.h>

#include <string>

#include "automation.h"
#include "preset.h"

namespace zq::render {
namespace {

TEST(EchoedTextTest, ControlCharactersAndNonUtf8BytesAreEscapedAndLongTextIsCut) {
  const struct {
    std::string text, shown;
  } kCases[] = {
      {"eq1", "eq1"},
      {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},        // a window title sequence
      {"a\tb\r\nc\x7f", "a\\x09b\\x0D\\x0Ac\\x7F"},       // C0 and DEL
      {"\xc2\x9b" "2J", "\\u009B2J"},                        // C1 CSI in UTF-8
      {"\x9b" "2J\xff", "\\x9B2J\\xFF"},                     // bytes that are not UTF-8
      {"\xc0\xaf", "\\xC0\\xAF"},                            // an overlong slash
      {"gain \xc3\xa9t\xc3\xa9 \xe2\x86\x92", "gain \xc3\xa9t\xc3\xa9 \xe2\x86\x92"},  // UTF-8 kept
      {std::string(64, 'x'), std::string(64, 'x')},
      {std::string(65, 'x'), std::string(64, 'x') + "... (65 bytes in all)"},
      {std::string(63, 'x') + "\xe2\x86\x92\xe2\x86\x92", std::string(63, 'x') + "\xe2\x86\x92... (69 bytes in all)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Echoed(c.text), c.shown) << c.text;
}

TEST(EchoedTextTest, PresetAndAutomationMessagesKeepTheLineAndStaySmall) {
  const std::string huge(5 * 1024 * 1024, '7');
  Preset preset;
  std::string error;
  ASSERT_FALSE(ParsePreset("immersive = on\n\nlimiter = " + huge + "\n", preset, error));
  EXPECT_EQ(error.rfind("line 3: limiter = 7777", 0), 0u) << error.substr(0, 200);
  EXPECT_LT(error.size(), 400u);
  EXPECT_NE(error.find("(5242880 bytes in all)"), std::string::npos) << error.substr(0, 400);

  ASSERT_FALSE(ParsePreset("\x1b[2J\x1b[H = 1\n", preset, error));
  EXPECT_EQ(error.rfind("line 1: unknown key \"\\x1B[2j\\x1B[h\"", 0), 0u) << error;

  Automation automation;
  ASSERT_FALSE(ParseAutomation("0.5 -6 1\n1\x1b[31m -6 1\n", 480, 48000, automation, error));
  EXPECT_EQ(error, "line 2: cannot read the time \"1\\x1B[31m\"");
}

}  // namespace
}  // namespace zq::render
