/*
 * Builds a warning dialog whose Cancel button counts down. The timer base class hands each tick to
 * the callback set in the constructor, which rewrites the Cancel text and closes the dialog at
 * zero. Confirm accepts; Cancel and the end of the countdown both reject. A caller sets the tip
 * and reads the check box separately from the result.
 */
#include "app/recording/deletetipdialog.h"

#include "resources/recording/recording_resources.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

DeleteTipDialog::DeleteTipDialog(QWidget* parent)
    : TimerDialog(parent)
{
    // Set up before the icon is made, because QPixmap looks up its ":/" path at once and an
    // unknown path gives an empty pixmap.
    initRecordingResources();
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("iconLabel"));
    m_icon->setPixmap(QPixmap(QStringLiteral(":/warning_mark.png")));
    m_icon->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_tip = new QLabel(QStringLiteral("<p align='center'>warnings</p>"), this);
    m_tip->setObjectName(QStringLiteral("tipLabel"));
    m_dontShow = new QCheckBox(tr("Don't show this again."), this);
    m_dontShow->setObjectName(QStringLiteral("dontShowBox"));
    m_confirm = new QPushButton(tr("Confirm"), this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    m_cancel = new QPushButton(tr("Cancel(15)"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* top = new QHBoxLayout;
    top->addWidget(m_icon);
    top->addWidget(m_tip, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_cancel);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addWidget(m_dontShow);
    box->addLayout(buttons);

    // Both buttons as wide as "Cancel(15)", so neither moves while the count drops.
    const QSize wide = m_cancel->sizeHint();
    m_confirm->setMinimumSize(wide);
    m_cancel->setMinimumSize(wide);

    // Enter, Return or a key press meant for another window never confirms: Cancel is the
    // default button and holds the focus; Confirm takes a click or Space on purpose.
    m_confirm->setAutoDefault(false);
    m_cancel->setAutoDefault(true);
    m_cancel->setDefault(true);
    m_cancel->setFocus();
    // Focus given to the dialog itself is passed on to Cancel as well.
    setFocusProxy(m_cancel);

    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setTickCallback([this](int n) {
        m_cancel->setText(tr("Cancel(%1)").arg(n));
        // QDialog::Rejected is 0, so the result code of a timeout is the same as that of a click
        // on Cancel.
        if (n == 0) done(0);
    });
}

DeleteTipDialog::~DeleteTipDialog() = default;

// The label keeps QLabel's automatic text format, so a tip with tags is shown as rich text.
void DeleteTipDialog::setTip(const QString& tip)
{
    m_tip->setText(tip);
}

bool DeleteTipDialog::isDontShowChecked() const
{
    return m_dontShow->isChecked();
}
