/*
 * Registers one compiled-in Qt resource collection on the first call; a function-local static
 * skips later ones.
 */
#include "resources/calibration/calibration_resources.h"

#include <QtCore/qglobal.h>

static int registerCalibrationResources()
{
    Q_INIT_RESOURCE(calibration);
    return 1;
}

void initCalibrationResources()
{
    static const int registered = registerCalibrationResources();
    (void)registered;
}
