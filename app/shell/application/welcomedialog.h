#pragma once
#include <QDialog>
#include <QList>

#include <functional>

class QCheckBox;
class QLabel;
class QMovie;
class QPushButton;
class ytCandidateActorList;

// The welcome window after start-up: the devices found on the left (it observes the device
// list while open), "Open the file" and up to five recent recordings on the right, and
// "Don't show this again". Deleted when closed; the capture form observes devices again.
class WelcomeDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxRecentFiles = 5;

    explicit WelcomeDialog(QWidget* parent = nullptr);
    ~WelcomeDialog() override;

    ytCandidateActorList* candidateList() const { return list_; }
    QCheckBox* dontShowBox() const { return dontShow_; }
    QLabel* openLink() const { return openLink_; }
    QPushButton* closeButton() const { return close_; }
    const QList<QLabel*>& recentLabels() const { return recent_; }

    // The text a recent file is listed with: the whole path up to 43 characters, else the
    // path's start, ".../" and the file name (a name of 40 characters or more alone).
    static QString displayText(const QString& path);

    // How a recording is opened: the path opened, or empty (default: the application's
    // OpenFile, which asks for a file when given none; tests).
    using Opener = std::function<QString(const QString&)>;
    static void setOpener(Opener opener);

public slots:
    void OnFileOpen();
    void doClicked(const QString& path);

private slots:
    void on_pushButton_clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addRecentFiles();

    ytCandidateActorList* list_ = nullptr;
    QMovie* movie_ = nullptr;
    QLabel* openLink_ = nullptr;
    QCheckBox* dontShow_ = nullptr;
    QPushButton* close_ = nullptr;
    QList<QLabel*> recent_;
};
