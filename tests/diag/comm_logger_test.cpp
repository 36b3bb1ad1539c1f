#include "diag/comm_logger.h"

#include <unistd.h>

#include "support/test_environment.h"
#include "trace_fixture.h"

namespace zq {
namespace {

using CommLoggerTest = test::TraceFixture;

TEST_F(CommLoggerTest, ApoHostTurnsEachFlushedMessageIntoOneTraceLine) {
  StartCapture();
  {
    AudioDspCommLogger logger(&trace_, 3);
    logger.Stream() << "Setting parameter data..." << std::endl;
    logger.Stream() << "4096, 44, 2, " << 1 << std::endl;
    logger.SetTrace(nullptr);
    logger.Stream() << "after the trace left" << std::endl;
  }
  EXPECT_EQ(StopCapture(), Prefix() + "Setting parameter data...\n" + Prefix() + "4096, 44, 2, 1\n");
}

TEST_F(CommLoggerTest, DestructionFlushesWhatIsStillBuffered) {
  StartCapture();
  {
    AudioDspCommLogger logger(&trace_, 3);
    logger.Stream() << "unflushed\n";
  }
  EXPECT_EQ(StopCapture(), Prefix() + "unflushed\n");
}

class CommLoggerFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(previous_), 0); }
  test::TempDir dir_;
  char previous_[4096] = {};
};

TEST_F(CommLoggerFileTest, OtherHostsWriteToTheFileNamedByTheNameFile) {
  std::FILE* names = std::fopen("iSST_log_file_name.txt", "w");
  std::fputs("transport.log\nignored second line\n", names);
  std::fclose(names);
  {
    AudioDspCommLogger logger(nullptr, 2);
    logger.Stream() << "Setting parameter data..." << std::endl;
  }
  EXPECT_EQ(test::ReadFile(dir_.File("transport.log")), "Setting parameter data...\n");
}

TEST_F(CommLoggerFileTest, WithoutNameFileMessagesAreDiscarded) {
  ::testing::internal::CaptureStderr();
  {
    AudioDspCommLogger logger(nullptr, 2);
    logger.Stream() << "nowhere" << std::endl;
    logger.Log(0, L"nothing attached");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace zq
