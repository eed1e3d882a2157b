#include "app/shell/dialogs/ytaboutdialog.h"

#include "app/shell/fileversion.h"
#include "zucore/solver/binding/coresolverbase.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

YTAboutDialog::YTAboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("YTAboutDialog"));
    setWindowTitle(tr("About"));
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    std::unique_ptr<FileVersion> own(createFileVersion(1));
    program_ = own ? own->productVersion() : QString();
    const auto lib = zucore::solver::CoreSolverBase::libVersion();
    engine_ = QStringLiteral("%1.%2.%3.%4").arg(lib.parts[0]).arg(lib.parts[1]).arg(lib.parts[2]).arg(lib.parts[3]);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<h2>Vexo Sorbel</h2>"), this);
    auto* version = new QLabel(tr("Version: %1").arg(program_), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    auto* engine = new QLabel(tr("Engine version: %1").arg(engine_), this);
    engine->setObjectName(QStringLiteral("engineLabel"));
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(engine);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
