// The drivers the driver manager lists.

#include "db/Drivers.h"

#include <gtest/gtest.h>

namespace {

// The driver manager answers; FreeTDS is registered on the machines the tests run on.
TEST(InstalledDrivers, ListsTheRegisteredDrivers)
{
    EXPECT_TRUE(qkq::db::installedOdbcDrivers().contains(QStringLiteral("FreeTDS")));
}

} // namespace
