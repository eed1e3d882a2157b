// Arbitrary bytes as a model template, through the reader and a view's node factory.
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/sensormap/modeltemplate.h"
#include "app/actorsetup/sensormap/modelview.h"
#include "fuzz/support/fuzzhelp.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QApplication* gApp = nullptr;
QTemporaryDir* gDir = nullptr;
ModelView* gView = nullptr;

}  // namespace

// fontconfig keeps its configuration for the life of the process (system library).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzhelp::answerHelp(*argc, *argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gApp = new QApplication(*argc, *argv);
    gDir = new QTemporaryDir;
    gView = new ModelView;
    gView->resize(300, 200);
    // Font set-up happens once, before the first input.
    QFont font;
    font.fromString(QStringLiteral("Sans,13,-1,5,75,0,0,0,0,0"));
    (void)QFontInfo(font).family();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    // A picture path may name anything on this machine; device files are not pictures.
    const QString picture = parseModelTemplate(bytes).picturePath;
    if (!picture.isEmpty() && QFile::exists(picture) && !picture.startsWith(QLatin1String(":")) &&
        !QFileInfo(picture).isFile())
        return 0;
    const QString path = gDir->filePath(QStringLiteral("t.xml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(bytes);
    f.close();
    gView->loadTemplate(path);
    for (BoneNode* n : gView->boneNodes()) {
        n->setRatio(50);
        (void)n->property(QStringLiteral("level3Color"));
    }
    return 0;
}
