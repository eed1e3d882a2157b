#pragma once

// Registers the transport bar's pictures (":/pic/resources/pic/play.png" ...), the work
// directory's tool-bar pictures (":/toolbar/resources/toolbar/WorkDirectory/...") and
// ":/warning_mark.png". Safe to call any number of times.
void initRecordingResources();
