#pragma once

// Registers the style sheets ":/qss/resources/qss/dark.qss" and ".../light.qss".
// Safe to call any number of times.
void initStyleSheetResources();
