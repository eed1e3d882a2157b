#pragma once
// The reasons the exporters give for a file not written, or written short, are plain English
// phrases joined by "; ". The dialog shows each phrase it knows in the user's language; a
// phrase it does not know is shown as it came.
#include <QString>

namespace exportreasons {

// `reason` with every known phrase translated in the "ExportReason" context.
QString translated(const QString& reason);

}  // namespace exportreasons
