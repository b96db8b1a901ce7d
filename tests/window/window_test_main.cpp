// Runs the window tests in one Qt application, offscreen unless told otherwise.
#include <QApplication>
#include <gtest/gtest.h>

#include "gdi_objects.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Bramblet"));
    SubstituteTemplateFonts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
