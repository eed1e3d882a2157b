#pragma once

// Registers the firmware update window's pictures under ":/pic/", ":/wizard/" and
// ":/upgrade/" (and the shared trouble-shoot pictures). Safe to call any number of times.
void initUpgradeResources();
