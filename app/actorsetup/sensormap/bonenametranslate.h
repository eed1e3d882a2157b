#pragma once

#include <QString>

// Display name of a joint: the joint name translated in the context "QObject" by the
// translators installed at the moment of the call. Any text that is not one of the
// 167 joint names comes back unchanged.
QString translateBoneName(const QString& name);
