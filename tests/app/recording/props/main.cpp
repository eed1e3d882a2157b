#include "tests/app/recording/recording_env.h"

int main(int argc, char** argv)
{
    // The actors' parameter files live in the program's data folder, named by these.
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("PropsTest"));
    return rectest::runMain(argc, argv);
}
