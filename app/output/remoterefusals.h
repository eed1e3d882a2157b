#pragma once
// Commands from other computers that were refused because "Allow remote control" is off.
// Any thread notes a refusal; the status bar shows one message that carries the count and
// the last peer, replaced as the count grows, never one message per refusal.
#include <QString>

namespace broadcast {

// The setting behind "Allow remote control" (Broadcasting page); off unless ticked.
extern const char kAllowRemoteControlKey[];

// Notes one refused command from `peer` and updates the status bar's message.
void noteRefusedRemote(const QString& peer);

// The number noted since the start (or the last reset), and the status text for it.
int refusedRemoteCount();
// The peer of the last refusal as the status bar names it; empty before the first.
QString lastRefusedPeer();
QString refusedRemoteText(int count, const QString& peer);
void resetRefusedRemote();

}  // namespace broadcast
