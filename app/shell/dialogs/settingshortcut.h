#pragma once

#include "app/shell/dialogs/settingspagetemplate.h"
#include "app/shell/ytshortcutmanager.h"

#include <QMap>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class qkeysequenceeditex;

// "Shortcuts": every registered shortcut with an editor for its keys. Sequences used by
// more than one row are marked; the page refuses to save while any are.
class settingshortcut : public SettingsPageTemplate
{
    Q_OBJECT
public:
    explicit settingshortcut(QWidget* parent = nullptr);

    bool save() override;
    void refresh() override;
    QString title() const override;
    virtual void fillTree();

    QTreeWidget* tree() const { return tree_; }
    QPushButton* defaultButton() const { return defaults_; }
    bool hasConflict() const { return conflict_; }
    // True when the row carries the conflict mark.
    static bool isMarked(const QTreeWidgetItem* row);
    qkeysequenceeditex* editorOf(QTreeWidgetItem* row) const;

public slots:
    void DoJudge();

private slots:
    void on_pushButton_clicked();

private:
    void mark(QTreeWidgetItem* row, bool conflict);

    QPushButton* defaults_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QMap<QTreeWidgetItem*, ShortcutEntry> rows_;
    bool conflict_ = false;
};
