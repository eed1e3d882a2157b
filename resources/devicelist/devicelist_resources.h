#pragma once

// Registers ":/pic/resources/pic/connect.png", ".../setup.png", the port icons
// ":/icon/resources/icon/{net,serial}_port_highlight.png" and
// ":/movie/resources/movie/search.gif". Safe to call any number of times.
void initDeviceListResources();
