#include <QApplication>

#include <gtest/gtest.h>

#include "zucore/comm/equipmentsmanager.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

int main(int argc, char** argv)
{
    // Kept to the end of the process, as the program keeps its own.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    ::testing::InitGoogleTest(&argc, argv);
    // The device manager's facade, over a manager that never looks for devices.
    zucore::EquipmentsManagerExt::instance()->initialize(zucore::comm::EquipmentsManager::instance());
    return RUN_ALL_TESTS();
}
