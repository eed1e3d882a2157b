#pragma once
#include <QDialog>

class QLabel;

// "About": the program's version and the solver engine's version.
class YTAboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit YTAboutDialog(QWidget* parent = nullptr);
    QString programVersion() const { return program_; }
    QString engineVersion() const { return engine_; }

private:
    QString program_;
    QString engine_;
};
