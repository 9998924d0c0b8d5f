// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/common/register.h"

namespace dust {
namespace {

struct F {};

TEST(Fensterregister, ReusesFirstFreeSlotAndShrinksFromTheTop) {
  Fensterregister<F> r;
  r.leeren();
  EXPECT_EQ(r.obergrenze(), 0);
  EXPECT_EQ(r.belegen(3), 1);
  EXPECT_EQ(r.belegen(2), 2);
  EXPECT_EQ(r.belegen(3), 3);
  EXPECT_EQ(r.aktuell(), 3);

  // A lower slot leaves a hole that the next window takes.
  EXPECT_FALSE(r.freigeben(2));
  EXPECT_EQ(r.obergrenze(), 3);
  EXPECT_EQ(r.belegen(2), 2);
  EXPECT_EQ(r.art(2), 2);

  // Freeing the top slot shrinks past every free slot below it.
  EXPECT_FALSE(r.freigeben(2));
  EXPECT_FALSE(r.freigeben(3));
  EXPECT_EQ(r.obergrenze(), 1);
  EXPECT_TRUE(r.freigeben(1));
  EXPECT_EQ(r.obergrenze(), 0);
  EXPECT_EQ(r.belegen(3), 1);
}

TEST(Fensterregister, ForeignSlotsAreHarmless) {
  Fensterregister<F> r;
  r.leeren();
  EXPECT_TRUE(r.freigeben(7));
  EXPECT_EQ(r.art(0), 0);
  EXPECT_EQ(r.fenster(5), nullptr);
}

}  // namespace
}  // namespace dust
