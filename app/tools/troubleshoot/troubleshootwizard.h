#pragma once
// The trouble-shooter's dialog: three intro pages and a picture, then the LED questions of
// the hub and sensor pages, driven by the decision table; diagnoses open the report form.
#include <QDialog>

class MailGui;
class Page01;
class Page02;
class Page03;
class QLabel;
class QPushButton;
class QShowEvent;
class TroubleShootHubPage;
class TroubleShootObj;
class TroubleShootPage;
class TroubleShootSorbelPage;

namespace troubleshoot {
struct Cell;
}

class TroubleShootWizard : public QDialog
{
    Q_OBJECT
public:
    TroubleShootWizard(TroubleShootObj* obj, QWidget* parent);
    ~TroubleShootWizard() override;

    void retranslate();

    int step() const { return step_; }
    int subFlow() const { return subFlow_; }
    MailGui* mailGui() const { return mail_; }
    QLabel* mailNote() const { return mailNote_; }
    TroubleShootHubPage* hubPage() const { return hub_; }
    TroubleShootSorbelPage* sorbelPage() const { return sorbel_; }
    QLabel* pictureLabel() const { return picture_; }
    QLabel* textLabel() const { return text_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* yesButton() const { return yes_; }
    QPushButton* noButton() const { return no_; }

Q_SIGNALS:
    void sig_translate();

public Q_SLOTS:
    void OnNextClicked();
    void OnBackClicked();
    void OnYesClicked();
    void OnNoClicked();

public:
    // Every way of closing the dialog ends here: the run is reset.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Button { Yes, No, Back };
    void showIntroStep(int step);
    void log(const QString& line);
    // Hands the shown question and the answer to the report form.
    void noteAnswer(const char* answer);
    // The note that no report mailbox is set, shown only then.
    void updateMailNote();
    TroubleShootPage* pageOf(const troubleshoot::Cell& cell) const;
    void showCell(const troubleshoot::Cell& cell, bool withLed);
    void mainStep(Button button);
    void subFlowStep(Button button);
    void diagnose(TroubleShootPage* page, const char* text, const char* context, bool report);
    void reset();

    TroubleShootObj* obj_;
    Page01* page01_;
    Page02* page02_;
    Page03* page03_;
    QLabel* picture_;
    QLabel* text_;
    TroubleShootHubPage* hub_;
    TroubleShootSorbelPage* sorbel_;
    QPushButton* next_;
    QPushButton* yes_;
    QPushButton* no_;
    QPushButton* back_;
    MailGui* mail_;
    QLabel* mailNote_;
    int step_ = 1;
    int subFlow_ = 0;
};
