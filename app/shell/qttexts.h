#pragma once
// Texts of Qt's own widgets that the programs show (wizard buttons, standard dialog buttons,
// message-box details). The program's translation files carry them, so that both programs
// read the same in every language whether or not the system has Qt's translations.
#include <QString>
#include <QVector>

namespace QtTexts {

struct Text {
    const char* context;
    const char* source;
};

// Every Qt text the translation files carry, in their Qt contexts.
const QVector<Text>& all();

}  // namespace QtTexts
