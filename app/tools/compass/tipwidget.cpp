/*
 * Stacks a picture label above a wrapped text label, with an expanding spacer at each end to take
 * up the spare height and keep the pair in the middle.
 */
#include "app/tools/compass/tipwidget.h"

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

TipWidget::TipWidget(QWidget* parent)
    : QWidget(parent)
    , picture_(new QLabel(this))
    , text_(new QLabel(this))
{
    setObjectName(QStringLiteral("TipWidget"));
    resize(400, 300);
    auto* layout = new QVBoxLayout(this);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    picture_->setObjectName(QStringLiteral("label_picture"));
    picture_->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture_, 0, Qt::AlignHCenter);
    text_->setObjectName(QStringLiteral("label_text"));
    QFont font(QStringLiteral("Calibri"), 13);
    font.setBold(false);
    text_->setFont(font);
    // A style sheet font takes precedence over setFont, so a change of font has to be made here as
    // well.
    text_->setStyleSheet(QStringLiteral("font: 13pt \"Calibri\";"));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    text_->setWordWrap(true);
    layout->addWidget(text_);
    layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void TipWidget::setPicture(const QString& path)
{
    picture_->clear();
    // Kept whether or not the picture loads, so picturePath() returns the path last asked for.
    path_ = path;
    picture_->setPixmap(QPixmap(path));
    picture_->show();
}

void TipWidget::setText(const QString& text)
{
    text_->setText(text);
}
