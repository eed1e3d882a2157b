#include <QApplication>

#include <gtest/gtest.h>

#include "tests/support/home/redirecthome.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

int main(int argc, char** argv)
{
    const bool listing = vstest::listingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    // Kept to the end of the process, as the program keeps its own.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    // The device manager's facade, over a manager that never looks for devices.
    zucore::EquipmentsManagerExt::instance()->initialize(zucore::comm::EquipmentsManager::instance());
    return RUN_ALL_TESTS();
}
