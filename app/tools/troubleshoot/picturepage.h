#pragma once
// The trouble-shooter's picture pages: a raised frame showing one of its pictures, with white
// captions laid over it.
#include <QString>

class QFont;
class QFrame;
class QLabel;
class QWidget;

namespace picturepage {

// Names the frame and shows troubleshoot/<picture> at its top left; `extraStyle` is added to
// the frame's style rule.
void dress(QFrame* page, const QString& picture, const QString& extraStyle = QString());
// A transparent white caption named `name` at x, y with size w x h.
QLabel* place(QWidget* page, const char* name, int x, int y, int w, int h, const QFont& font);

}  // namespace picturepage
