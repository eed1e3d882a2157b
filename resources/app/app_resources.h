#pragma once

// Registers the capture program's pictures (":/pic/resources/pic/SplashScreen.png", the mode
// diagrams), the window icon ":/icon/AppInfo/Vexo.ico" and the four built-in layouts
// ":/layout/resources/layout/...". Safe to call any number of times.
void initAppResources();
