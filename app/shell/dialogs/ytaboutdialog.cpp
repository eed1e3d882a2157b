/*
 * Builds a modal window whose picture, link and licence text depend on the interface language at
 * the moment of construction. The version reader and licence folder are program-wide overrides, so
 * they must be set before a dialog is created. There is no layout object: the constructor gives
 * the children their natural sizes, and placeChildren() stacks them from those sizes, then and
 * after each resize.
 */
#include "app/shell/dialogs/ytaboutdialog.h"

#include "app/shell/fileversion.h"
#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "zucore/solver/binding/coresolverbase.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

// A function-local static is built on first use, so the setter works however early it is called.
YTAboutDialog::VersionReader& versionReader()
{
    static YTAboutDialog::VersionReader reader;
    return reader;
}

QString& licenceFolder()
{
    static QString folder;
    return folder;
}

// Without a language manager this is false, which selects the default picture, address and
// licence.
bool chinese()
{
    const LanguageManager* lm = shellContext().languageManager;
    return lm && lm->currentLanguageCode() == QLatin1String("zh_cn");
}

}  // namespace

void YTAboutDialog::setVersionReader(VersionReader reader)
{
    versionReader() = std::move(reader);
}

void YTAboutDialog::setLicenceFolder(const QString& folder)
{
    licenceFolder() = folder;
}

QString YTAboutDialog::mainSiteAddress()
{
    return QStringLiteral(VS_MAIN_SITE_URL);
}

QString YTAboutDialog::shopSiteAddress()
{
    return QStringLiteral(VS_SHOP_SITE_URL);
}

YTAboutDialog::YTAboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("YTAboutDialog"));
    setWindowTitle(tr("About"));
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(512, 384);

    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("label"));
    picture_->setScaledContents(true);
    // The banner carries a line of text: one picture per language.
    picture_->setPixmap(QPixmap(chinese() ? QStringLiteral(":/pic/resources/pic/About_zh_cn.png")
                                          : QStringLiteral(":/pic/resources/pic/About.png")));

    QString text;
    // The dialog owns what the reader returns and deletes it when the constructor ends. An empty
    // reader falls back to createFileVersion(1).
    std::unique_ptr<FileVersion> own(versionReader() ? versionReader()() : createFileVersion(1));
    if (own)
        text += tr("Vexo Sorbel Version:") + QLatin1Char(' ') + own->productVersion() + QLatin1Char('\n');
    const auto lib = zucore::solver::CoreSolverBase::libVersion();
    text += tr("Calculation Engine Version:") + QLatin1Char(' ') +
        QStringLiteral("%1.%2.%3.%4").arg(lib.parts[0]).arg(lib.parts[1]).arg(lib.parts[2]).arg(lib.parts[3]) +
        QLatin1Char('\n');
    version_ = new QLabel(text, this);
    version_->setObjectName(QStringLiteral("label_Version"));
    version_->setTextFormat(Qt::PlainText);
    version_->adjustSize();

    address_ = chinese() ? shopSiteAddress() : mainSiteAddress();
    // Escaped for use inside the HTML; address_ keeps the raw form, which is what gets opened.
    const QString shown = address_.toHtmlEscaped();
    website_ = new QLabel(this);
    website_->setObjectName(QStringLiteral("label_Website"));
    website_->setTextFormat(Qt::RichText);
    website_->setText(QStringLiteral("<a href=\"%1\" style=\"color:#00A2E8;\">%1</a>").arg(shown));
    website_->adjustSize();
    connect(website_, &QLabel::linkActivated, this, &YTAboutDialog::on_label_Website_linkActivated);

    licence_ = new QTextBrowser(this);
    licence_->setObjectName(QStringLiteral("textBrowser"));
    licence_->setOpenExternalLinks(true);
    const QString folder = licenceFolder().isEmpty() ? QCoreApplication::applicationDirPath() : licenceFolder();
    const QString file = folder + (chinese() ? QStringLiteral("/license_zh_cn.html") : QStringLiteral("/license.html"));
    // Without the file the browser stays empty and the dialog still opens.
    if (QFileInfo::exists(file))
        licence_->setSource(QUrl::fromLocalFile(file));

    ok_ = new QPushButton(tr("OK"), this);
    ok_->setObjectName(QStringLiteral("pushButton"));
    ok_->adjustSize();
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &YTAboutDialog::on_pushButton_clicked);
    // Comes last because it reads the sizes of the button and both labels, which adjustSize() has
    // settled by now.
    placeChildren();
}

void YTAboutDialog::on_pushButton_clicked()
{
    close();
}

void YTAboutDialog::on_label_Website_linkActivated(const QString& link)
{
    // Whatever the label hands over, only the configured address opens.
    Q_UNUSED(link);
    emit websiteOpening(address_);
    QDesktopServices::openUrl(QUrl(address_));
}

// Qt delays the resize event of a hidden widget until it is shown, so the resize() early in the
// constructor does not reach placeChildren() before the children exist.
void YTAboutDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeChildren();
}

void YTAboutDialog::placeChildren()
{
    const int w = width();
    const int h = height();
    // Inclusive pixel rows and columns: a right column r gives a width r - left + 1.
    const int pictureBottom = w * 236 / 1024 - 1;
    // The height follows the width alone: at 512 wide, 512 * 236 / 1024 is 118, so pictureBottom
    // is 117 and the picture is 118 high.
    picture_->setGeometry(0, 0, w, pictureBottom + 1);
    const QSize button = ok_->size();
    ok_->move(w - 11 - button.width() + 1, h - 11 - button.height() + 1);
    const int versionHeight = version_->height();
    // Columns 10 to w - 11 inclusive: at 512 wide that is 10 to 501, a width of 492.
    version_->setGeometry(10, pictureBottom, w - 11 - 10 + 1, versionHeight);
    const int versionBottom = pictureBottom + versionHeight - 1;
    const int linkHeight = website_->height();
    website_->setGeometry(10, versionBottom + 10, w - 11 - 10 + 1, linkHeight);
    const int linkBottom = versionBottom + 10 + linkHeight - 1;
    const int licenceTop = linkBottom + 10;
    const int licenceBottom = ok_->y() - 11;
    // The licence gets the rows left between link and button. In a window too low for that the
    // difference turns negative, and the height is held at 0.
    licence_->setGeometry(10, licenceTop, w - 11 - 10 + 1, std::max(0, licenceBottom - licenceTop + 1));
}
