// zelkav-render --mode board: the preset goes to the emulated Realtek board as
// register writes and the audio runs through the board's DSP module. The same module
// receives the same parameters in sim mode, so both renders must agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_environment.h"
#include "wav_io.h"

namespace zq::test {
namespace {

render::Audio Render(const TempDir& dir, const std::string& mode, std::vector<std::string>* lines) {
  ChildProcess program(BinDir() + "/zelkav-render",
                       {"--demo-seconds", "0.5", "--mode", mode, "-o", dir.File(mode + ".wav")});
  *lines = program.ReadAvailableLines(10000);
  EXPECT_EQ(program.Wait(30000), 0) << mode;
  render::Audio audio;
  std::string error;
  EXPECT_TRUE(render::ReadAudio(dir.File(mode + ".wav"), audio, error)) << error;
  return audio;
}

TEST(RenderBoardMode, TheBoardsModuleRendersWhatTheSimulatedModuleRenders) {
  TempDir dir;
  ScopedEnv board("ZQ_RTKUSB_BOARD_FILE", dir.File("board.bin"));  // programmed on first use
  ScopedEnv version("ZQ_RTKUSB_INSTALL_VERSION", nullptr);
  ScopedEnv faults("ZQ_RTKUSB_FAULTS", nullptr);
  std::vector<std::string> boardLines, simLines;
  const render::Audio onBoard = Render(dir, "board", &boardLines);
  const render::Audio simulated = Render(dir, "sim", &simLines);
  ASSERT_EQ(onBoard.frames(), 24000);
  // Equal to the simulated module's output (which the other renderer tests compare
  // with the host chain), so the board's module really processed with the preset.
  EXPECT_EQ(onBoard.samples, simulated.samples);
  bool modeShown = false;
  for (const std::string& line : boardLines) modeShown |= line.find("mode:       board") == 0;
  EXPECT_TRUE(modeShown);
}

}  // namespace
}  // namespace zq::test
