#include <QCoreApplication>

#include <gtest/gtest.h>

// The headless mode runs inside a QCoreApplication; so do its tests.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
