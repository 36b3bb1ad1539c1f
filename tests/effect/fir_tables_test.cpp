/*
 * Checks the built-in FIR tables against recorded figures, the sum and the peak at tap 55 of each,
 * plus a few exact taps of table 0, so that an altered entry shows up.
 */
#include "effect/fir_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zq {
namespace {

struct TableFigures {
  double sum;   // to 3 decimals
  double peak;  // at tap 55, to 4 decimals
};

TEST(FirTablesTest, MeetTheirFigures) {
  const TableFigures figures[kFirTableCount] = {{1.146, 0.4795}, {0.040, 0.5352}, {0.601, 0.3701},
                                                {0.601, 0.3701}, {1.066, 0.3747}, {0.024, 0.3586}};
  for (int t = 0; t < kFirTableCount; ++t) {
    double sum = 0;
    int largest = 0;
    for (int k = 0; k < kFirTableTaps; ++k) {
      sum += kFirTables[t][k];
      if (std::fabs(kFirTables[t][k]) > std::fabs(kFirTables[t][largest])) largest = k;
      // Taps below 1.0 need no halving when a table is loaded, so its shift stays 0.
      EXPECT_LT(std::fabs(kFirTables[t][k]), 1.0f) << "table " << t << " tap " << k;
    }
    EXPECT_NEAR(sum, figures[t].sum, 0.0005) << "table " << t;
    EXPECT_EQ(largest, 55) << "table " << t;
    EXPECT_NEAR(kFirTables[t][55], figures[t].peak, 0.00005) << "table " << t;
  }
  // The rounded figures could hide small differences, so tables 2 and 3 are compared tap by tap.
  for (int k = 0; k < kFirTableTaps; ++k) EXPECT_EQ(kFirTables[2][k], kFirTables[3][k]) << k;
}

TEST(FirTablesTest, TableZeroBeginsAndEndsAsTheDspTuning) {
  const float head[] = {-0.00146983f, -0.00500534f, -0.00010293f, 0.00540814f};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(kFirTables[0][k], head[k]) << k;
  EXPECT_EQ(kFirTables[0][kFirTableTaps - 1], 0.0157548f);
}

}  // namespace
}  // namespace zq
