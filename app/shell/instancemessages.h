#pragma once

#include <QString>
#include <cstdint>

// Records a starting copy of the program hands to the running one over the single-instance
// server: "WMSG", a zero word, the total length (32-bit little-endian) and a NUL-terminated
// UTF-8 text. Each record comes from malloc; release it with freeMessage.
char* makeActiveMessage();
char* makeTextMessage(const char* prefix, const QString& text);
char* makeOpenMessage(const QString& path);
void freeMessage(char* message);

// The total length written in a record's header.
std::uint32_t messageLength(const char* message);
