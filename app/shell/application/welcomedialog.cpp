/*
 * Shows a fixed-size, application-modal start window with a device list on the left and ways to
 * open a recording on the right. The constructor makes the list the device manager's delegate, and
 * the destructor saves the check box and passes the delegate on to the capture form. Both the
 * "open" link and a recent file hide the window and go through openRecording, which uses the
 * opener given to setOpener or else the application. Settings and the recent files come from the
 * shell context, and either may be null.
 */
#include "app/shell/application/welcomedialog.h"

#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/workspace/equipmentidelegateimpl.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QCheckBox>
#include <QColor>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <utility>

namespace {

// One opener shared by all dialogs, empty until setOpener fills it. It is returned by reference so
// that setOpener can assign to it.
WelcomeDialog::Opener& opener()
{
    static WelcomeDialog::Opener open;
    return open;
}

// An empty path asks for a file. The result is the path opened, and it is also empty when there is
// no application object to open with.
QString openRecording(const QString& path)
{
    if (opener())
        return opener()(path);
    VexoApplication* app = VexoApplication::instance();
    return app ? app->OpenFile(path) : QString();
}

// Prefers the capture form of the parent when that is a main window, else that of the
// application's main window. Null when neither exists, so callers have to check.
YTMotionCaptureForm* captureFormOf(QWidget* parent)
{
    if (auto* window = qobject_cast<MainWindow*>(parent))
        return window->captureForm();
    VexoApplication* app = VexoApplication::instance();
    return app && app->mainWindowObject() ? app->mainWindowObject()->captureForm() : nullptr;
}

}  // namespace

void WelcomeDialog::setOpener(Opener open)
{
    opener() = std::move(open);
}

QString WelcomeDialog::displayText(const QString& path)
{
    if (path.size() <= 43)
        return path;
    const QString name = QFileInfo(path).fileName();
    if (name.size() >= 40)
        return name;
    // A path of 60 characters with a 12-character name keeps its first 28, then ".../" and the
    // name, 44 in all. The name is at most 39 characters here, so at least one leading character
    // stays.
    return path.left(40 - name.size()) + QStringLiteral(".../") + name;
}

WelcomeDialog::WelcomeDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WelcomeDialog"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(tr("Welcome"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(708, 468);
    setAutoFillBackground(false);
    // A dark panel, so the light link texts read in every theme.
    setStyleSheet(QStringLiteral("WelcomeDialog { background-color: #2E343D; }"
                                 " WelcomeDialog QGroupBox, WelcomeDialog QCheckBox { color: #DCDCDC; }"));

    auto* devices = new QWidget(this);
    devices->setObjectName(QStringLiteral("gridLayoutWidget"));
    devices->setGeometry(10, 10, 311, 371);
    auto* grid = new QGridLayout(devices);
    grid->setContentsMargins(0, 0, 0, 0);
    list_ = new ytCandidateActorList(this);
    list_->setListType(ytCandidateActorList::DeviceList);
    // From here the device manager holds a pointer to this list, which the destructor must replace
    // before the list goes.
    zucore::EquipmentsManagerExt::instance()->setDelegate(list_);
    list_->setNameColumnWidth(146);
    list_->rebuild(false);
    grid->addWidget(list_);

    auto* folder = new QLabel(this);
    folder->setObjectName(QStringLiteral("label_folder"));
    folder->setGeometry(340, 20, 29, 20);
    folder->setPixmap(QPixmap(QStringLiteral(":/pic/resources/pic/folder.png")));
    openLink_ = new QLabel(this);
    openLink_->setObjectName(QStringLiteral("label_open"));
    openLink_->setGeometry(380, 20, 121, 21);
    openLink_->setTextFormat(Qt::RichText);
    openLink_->setText(QStringLiteral("<a href=\"open\" style=\"color:#DCDCDC; text-decoration:none;\">%1</a>")
                           .arg(tr("Open the file").toHtmlEscaped()));
    connect(openLink_, &QLabel::linkActivated, this, &WelcomeDialog::OnFileOpen);

    auto* recentFrame = new QGroupBox(tr("Recent files"), this);
    recentFrame->setObjectName(QStringLiteral("groupBox"));
    recentFrame->setGeometry(330, 50, 331, 251);

    auto* movieLabel = new QLabel(this);
    movieLabel->setObjectName(QStringLiteral("label_movie"));
    movieLabel->setGeometry(340, 310, 90, 90);
    movie_ = new QMovie(QStringLiteral(":/movie/resources/movie/search_middle.gif"), QByteArray(), this);
    movieLabel->setMovie(movie_);
    movie_->start();

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("horizontalLayoutWidget"));
    bottom->setGeometry(90, 430, 601, 22);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    dontShow_ = new QCheckBox(tr("Don't show this again"), bottom);
    dontShow_->setObjectName(QStringLiteral("checkBox"));
    close_ = new QPushButton(tr("Close"), bottom);
    close_->setObjectName(QStringLiteral("pushButton"));
    row->addWidget(dontShow_);
    row->addWidget(close_);
    connect(close_, &QPushButton::clicked, this, &WelcomeDialog::on_pushButton_clicked);

    addRecentFiles();

    QSettings* s = shellContext().settings;
    // Without settings the built-in default decides. The setting means "show", the opposite of the
    // check box, so it is negated here and again when the destructor saves it.
    const bool show = s
        ? s->value(QLatin1String(SettingsKey::EnableWelcomeShow), SettingsDefault::EnableWelcomeShow).toBool()
        : SettingsDefault::EnableWelcomeShow;
    dontShow_->setChecked(!show);

    list_->setFocus();
    // The device list is locked while a recording runs, both when the dialog opens in the middle
    // of one and when one starts later. The list is the context object of both connections, so
    // they end with it and the lambdas never reach a deleted list.
    if (YTMotionCaptureForm* form = captureFormOf(parent)) {
        list_->setEnabled(!form->isRecording());
        connect(form, &YTMotionCaptureForm::OnBeginRecord, list_, [this] { list_->setEnabled(false); });
        connect(form, &YTMotionCaptureForm::OnEndRecord, list_, [this] { list_->setEnabled(true); });
    }
}

// Saves the check box here, so the choice is kept whichever way the dialog was closed.
WelcomeDialog::~WelcomeDialog()
{
    movie_->stop();
    if (QSettings* s = shellContext().settings)
        s->setValue(QLatin1String(SettingsKey::EnableWelcomeShow), !dontShow_->isChecked());
    YTMotionCaptureForm* form = captureFormOf(parentWidget());
    // The delegate moves to the capture form, or to null without one, before the list is deleted;
    // otherwise the manager would keep a pointer to a dead object.
    zucore::EquipmentsManagerExt::instance()->setDelegate(form ? form->equipmentDelegate() : nullptr);
    delete list_;
    list_ = nullptr;
}

void WelcomeDialog::addRecentFiles()
{
    const YTRecentRecorder* recorder = shellContext().recentRecorder;
    if (!recorder)
        return;
    // The cut to five comes before the check that a file exists, so a missing file shortens the
    // list and no sixth one takes its place.
    const QStringList files = recorder->recentFiles().mid(0, kMaxRecentFiles);
    int y = 80;
    for (const QString& path : files) {
        if (!QFileInfo::exists(path))
            continue;
        // The path never enters the markup: the text is escaped and the link target is a
        // fixed token; the full path travels with the connection.
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("recentFile%1").arg(recent_.size()));
        label->setTextFormat(Qt::RichText);
        label->setText(
            QStringLiteral("<a href=\"recent\" style=\"text-decoration:none\"><font color=\"#DCDCDC\">%1</font></a>")
                .arg(displayText(path).toHtmlEscaped()));
        // Tool tips also detect rich text, so the path is escaped here too.
        label->setToolTip(path.toHtmlEscaped());
        label->setFixedSize(320, 35);
        label->move(340, y);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContextMenuPolicy(Qt::NoContextMenu);
        label->show();
        // The path is captured by copy, because the loop's reference ends with this method while
        // the connection lives as long as the label.
        connect(label, &QLabel::linkActivated, this, [this, path] { doClicked(path); });
        recent_.append(label);
        // Advances only after a label was placed, so skipped files leave no gap. Five rows of 35
        // from 80 end at 255, inside the group box, which reaches down to 301.
        y += 35;
    }
}

void WelcomeDialog::on_pushButton_clicked()
{
    reject();
}

// Hides first so that this modal window does not stand over the file dialog. It is accepted only
// if an existing file comes back; after a cancel or a failed open it shows again for another
// choice.
void WelcomeDialog::OnFileOpen()
{
    hide();
    const QString path = openRecording(QString());
    if (!path.isEmpty() && QFileInfo::exists(path))
        accept();
    else
        show();
}

// Unlike OnFileOpen, this ignores the result: the window closes even when the recording could not
// be opened.
void WelcomeDialog::doClicked(const QString& path)
{
    hide();
    openRecording(path);
    close();
}

void WelcomeDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QColor(Qt::black));
    // A separator across the full width of 708, between the content above and the bottom row at
    // 430. The numbers rely on the fixed size set in the constructor.
    painter.drawLine(0, 412, 708, 412);
}
