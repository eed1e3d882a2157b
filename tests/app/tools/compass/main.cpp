#include <QCoreApplication>

#include <gtest/gtest.h>

#include "zucore/comm/equipmentsmanager.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The device manager's facade, over a manager that never looks for devices.
    zucore::EquipmentsManagerExt::instance()->initialize(zucore::comm::EquipmentsManager::instance());
    return RUN_ALL_TESTS();
}
