#pragma once
#include <QDialog>

#include <functional>

class FileVersion;
class QLabel;
class QPushButton;
class QTextBrowser;

// "About": the program's picture, its version and the solver engine's, a link to the
// maker's web site and the licence.
class YTAboutDialog : public QDialog
{
    Q_OBJECT
public:
    using VersionReader = std::function<FileVersion*()>;

    explicit YTAboutDialog(QWidget* parent = nullptr);

    // How the dialog reads the program's version block (default: createFileVersion(1));
    // a reader that gives null leaves the program line out (tests).
    static void setVersionReader(VersionReader reader);
    // The folder of the licence files (default, when empty: the program's folder; tests).
    static void setLicenceFolder(const QString& folder);

    QLabel* pictureLabel() const { return picture_; }
    QLabel* versionLabel() const { return version_; }
    QLabel* websiteLabel() const { return website_; }
    QTextBrowser* licenceBrowser() const { return licence_; }
    QPushButton* okButton() const { return ok_; }
    // The configured address the link opens.
    QString websiteAddress() const { return address_; }

    // The two configured addresses.
    static QString mainSiteAddress();
    static QString shopSiteAddress();

signals:
    // The address about to be opened (tests).
    void websiteOpening(const QString& address);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void on_pushButton_clicked();
    void on_label_Website_linkActivated(const QString& link);

private:
    void placeChildren();

    QLabel* picture_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* website_ = nullptr;
    QTextBrowser* licence_ = nullptr;
    QPushButton* ok_ = nullptr;
    QString address_;
};
