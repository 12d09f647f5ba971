/*
 * Checks that the message survives being caught through a reference to the standard base class.
 */
#include "platform/exception.h"

#include <gtest/gtest.h>

TEST(PlatformException, CarriesItsMessage) {
  try {
    throw platform::Exception("Table Header for x.dbf is invalid");
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Table Header for x.dbf is invalid");
  }
}
