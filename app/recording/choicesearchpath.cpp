#include "app/recording/choicesearchpath.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

#include "ui_choicesearchpath.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

namespace {

// The marker line; its bytes are read as Latin-1 and written in the local encoding.
void appendMarker()
{
    QFile file(QDir::current().filePath(QStringLiteral("startProcess.txt")));
    if (!file.open(QIODevice::Append)) {
        qDebug() << "ChoiceSearchPath: cannot append to" << file.fileName() << file.errorString();
        return;
    }
    static const char kMarker[] =
        "..............\xE5\x8F\x91\xE5\xB0\x84\xE5\x90\xAF\xE5\x8A\xA8\xE4\xBB\xA3\xE7\xA0\x81.............";
    file.write(QString::fromLatin1(kMarker).toLocal8Bit() + '\n');
}

}  // namespace

ChoiceSearchPath::ChoiceSearchPath(QWidget* parent)
    : QDialog(parent)
    , ui_(new Ui::ChoiceSearchPath)
{
    ui_->setupUi(this);
    ui_->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    ui_->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

ChoiceSearchPath::~ChoiceSearchPath()
{
    delete ui_;
}

QString ChoiceSearchPath::path() const
{
    return ui_->m_LineEdit_filePath->text();
}

void ChoiceSearchPath::setPath(const QString& path)
{
    ui_->m_LineEdit_filePath->setText(path);
}

void ChoiceSearchPath::startStep()
{
    if (path().isEmpty()) {
        ZUApplication* app = ZUApplication::instance();
        if (app && app->uiManager())
            app->uiManager()->messageBox(tr("Please select file path."), 2, nullptr);
        emit sig_textIsEmpty();
        return;
    }
    appendMarker();
    emit sig_startProcess();
    close();
}

void ChoiceSearchPath::retranslate()
{
    ui_->retranslateUi(this);
}

void ChoiceSearchPath::on_buttonBox_rejected()
{
    close();
}
