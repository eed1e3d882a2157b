/*
 * Registers one compiled-in Qt resource collection; the initialiser of a function-local static
 * runs it just once.
 */
#include "resources/calibrationdata/calibrationdata_resources.h"

#include <QtCore/qglobal.h>

static int registerCalibrationDataResources()
{
    Q_INIT_RESOURCE(calibrationdata);
    return 1;
}

void initCalibrationDataResources()
{
    static const int registered = registerCalibrationDataResources();
    (void)registered;
}
