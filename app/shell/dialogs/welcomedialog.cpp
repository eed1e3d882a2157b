/*
 * Builds a small non-modal window with a button that asks for a file and a check box tied to one
 * stored setting. The window opens nothing itself: it emits a signal and closes. Closing also
 * deletes it, so it must be created with new.
 */
#include "app/shell/dialogs/welcomedialog.h"

#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

WelcomeDialog::WelcomeDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WelcomeDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(tr("Welcome"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("<h2>Welcome to Vexo Sorbel</h2>"), this));
    auto* open = new QPushButton(tr("Open the file"), this);
    open->setObjectName(QStringLiteral("openFileButton"));
    layout->addWidget(open);
    showAtStart_ = new QCheckBox(tr("Show this window at start-up"), this);
    showAtStart_->setObjectName(QStringLiteral("showAtStartBox"));
    QSettings* s = shellContext().settings;
    showAtStart_->setChecked(s ? s->value(SettingsKey::EnableWelcomeShow, SettingsDefault::EnableWelcomeShow).toBool()
                               : SettingsDefault::EnableWelcomeShow);
    // Connected after setChecked(), so filling the box does not write the setting back. The store
    // is looked up at each toggle, and without one the choice is dropped.
    connect(showAtStart_, &QCheckBox::toggled, this, [](bool on) {
        if (QSettings* store = shellContext().settings) store->setValue(SettingsKey::EnableWelcomeShow, on);
    });
    layout->addWidget(showAtStart_);
    connect(open, &QPushButton::clicked, this, [this] {
        emit openFileRequested();
        close();
    });
}
