/*
 * Registers two compiled-in Qt resource collections in one step, which a function-local static
 * limits to the first call.
 */
#include "resources/recording/recording_resources.h"

#include <QtCore/qglobal.h>

static int registerRecordingResources()
{
    Q_INIT_RESOURCE(recordingpictures);
    Q_INIT_RESOURCE(warningmark);
    return 1;
}

void initRecordingResources()
{
    static const int registered = registerRecordingResources();
    (void)registered;
}
