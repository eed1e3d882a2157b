/*
 * Builds a two-level tree of checkable channels for one data source and turns clicks into curves
 * on the plot. Every item carries an untranslated key in kChannelRole, and a curve's key is a
 * joint name followed by that channel key. The joints come from rows_, which is set from outside,
 * so a tick has an effect on the plot just for rows flagged at that moment. The setters for rows
 * and ticks change state here without touching the plot; curves change through dataItemClick() and
 * applyChannel().
 */
#include "app/tools/datavisualizer/ytdatavltreewidget.h"

#include "app/tools/datavisualizer/datavltables.h"
#include "app/tools/datavisualizer/ytdatavlcanvaswidget.h"

#include <QCoreApplication>
#include <QHeaderView>

namespace {

// The group texts, translated in this class's context.
const char* const kGroupTexts[] = {
    QT_TRANSLATE_NOOP("YTDataVlTreeWidget", "@Displacement"),
    QT_TRANSLATE_NOOP("YTDataVlTreeWidget", "@Angle"),
    QT_TRANSLATE_NOOP("YTDataVlTreeWidget", "@Velocity"),
    QT_TRANSLATE_NOOP("YTDataVlTreeWidget", "@Quat"),
    QT_TRANSLATE_NOOP("YTDataVlTreeWidget", "@Acceleration"),
    QT_TRANSLATE_NOOP("YTDataVlTreeWidget", "@Gyro"),
};

// A text without a translation comes back unchanged, so its leading marker is cut off for display:
// "@Angle" is shown as "Angle".
QString shownGroupText(const char* group)
{
    QString t = QCoreApplication::translate("YTDataVlTreeWidget", group);
    if (t.startsWith(QLatin1Char('@')))
        t.remove(0, 1);
    return t;
}

}  // namespace

YTDataVlTreeWidget::YTDataVlTreeWidget(YTDataVlCanvasWidget* plot, QWidget* parent)
    : QTreeWidget(parent)
    , plot_(plot)
{
    (void)kGroupTexts;
    build(datavl::BvhSource);
    // itemClicked comes from the user's mouse and not from setCheckState(), so the handler can
    // tick other items without calling itself again.
    connect(this, &QTreeWidget::itemClicked, this, &YTDataVlTreeWidget::dataItemClick);
    setWindowTitle(tr("PlotTitle"));
}

void YTDataVlTreeWidget::buildBvhChannels()
{
    build(datavl::BvhSource);
}

void YTDataVlTreeWidget::buildCalculationChannels()
{
    build(datavl::CalculationSource);
}

// Replaces all items, so every tick is lost, while rows_ and the curves already on the plot are
// left alone. Names sit in column 0 and check boxes in column 1.
void YTDataVlTreeWidget::build(int source)
{
    source_ = source;
    clear();
    setColumnCount(2);
    setColumnWidth(0, 150);
    setColumnWidth(1, 20);
    header()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    for (int g = 0; g < datavl::groupCount(source); ++g) {
        const datavl::ChannelGroup& gr = datavl::group(source, g);
        auto* top = new QTreeWidgetItem(this);
        top->setText(0, shownGroupText(gr.text));
        top->setData(0, kKindRole, GroupItem);
        // The key keeps the source text, marker included, so lookups and curve names do not change
        // with the language.
        top->setData(0, kChannelRole, QString::fromLatin1(gr.text));
        top->setFlags(top->flags() | Qt::ItemIsUserCheckable);
        top->setCheckState(1, Qt::Unchecked);
        for (int c = 0; c < gr.components; ++c) {
            const QString label = QString::fromLatin1(datavl::componentLabel(gr.labelStart + c));
            auto* child = new QTreeWidgetItem(top);
            child->setText(0, label);
            child->setData(0, kKindRole, ChannelItem);
            // Group text and component label are joined, so "@Angle" with the label "X" gives
            // "@AngleX".
            child->setData(0, kChannelRole, QString::fromLatin1(gr.text) + label);
            child->setFlags(child->flags() | Qt::ItemIsUserCheckable);
            child->setCheckState(1, Qt::Unchecked);
        }
    }
    expandAll();
}

// Rewrites the visible group texts in place, which keeps the ticks. Item g matches group g because
// build() adds the groups in that order; source_ must therefore name the source the tree was built
// from.
void YTDataVlTreeWidget::retranslate()
{
    for (int g = 0; g < topLevelItemCount(); ++g) {
        QTreeWidgetItem* top = topLevelItem(g);
        top->setText(0, shownGroupText(datavl::group(source_, g).text));
    }
}

QStringList YTDataVlTreeWidget::checkedChannels() const
{
    QStringList out;
    for (int g = 0; g < topLevelItemCount(); ++g) {
        QTreeWidgetItem* top = topLevelItem(g);
        for (int c = 0; c < top->childCount(); ++c)
            if (top->child(c)->checkState(1) == Qt::Checked)
                out << top->child(c)->data(0, kChannelRole).toString();
    }
    return out;
}

QStringList YTDataVlTreeWidget::checkedDisplacementChannels() const
{
    QStringList out;
    if (topLevelItemCount() == 0)
        return out;
    QTreeWidgetItem* top = topLevelItem(0);
    for (int c = 0; c < top->childCount(); ++c)
        if (top->child(c)->checkState(1) == Qt::Checked)
            out << top->child(c)->data(0, kChannelRole).toString();
    return out;
}

// A row outside the array counts as not selected.
bool YTDataVlTreeWidget::isRowSelected(int row) const
{
    return row >= 0 && row < int(rows_.size()) && rows_[size_t(row)];
}

// Just sets the flag and ignores a row out of range; curves of channels already ticked are not
// added or removed here.
void YTDataVlTreeWidget::setRowSelected(int row, bool selected)
{
    if (row >= 0 && row < int(rows_.size()))
        rows_[size_t(row)] = selected;
}

void YTDataVlTreeWidget::clearRowSelection()
{
    rows_.fill(false);
}

// Clears the boxes but leaves the plot's curves, so a caller that wants them gone has to remove
// them separately.
void YTDataVlTreeWidget::uncheckAll()
{
    for (int g = 0; g < topLevelItemCount(); ++g) {
        QTreeWidgetItem* top = topLevelItem(g);
        top->setCheckState(1, Qt::Unchecked);
        for (int c = 0; c < top->childCount(); ++c)
            top->child(c)->setCheckState(1, Qt::Unchecked);
    }
}

// Compares the stored keys, not the shown texts, so the argument must be the untranslated form
// with its marker.
QTreeWidgetItem* YTDataVlTreeWidget::itemOf(const QString& text) const
{
    for (int g = 0; g < topLevelItemCount(); ++g) {
        QTreeWidgetItem* top = topLevelItem(g);
        if (top->data(0, kChannelRole).toString() == text)
            return top;
        for (int c = 0; c < top->childCount(); ++c)
            if (top->child(c)->data(0, kChannelRole).toString() == text)
                return top->child(c);
    }
    return nullptr;
}

// Adds or removes one curve per selected row, for example "Spine@AngleX" for a joint named
// "Spine". The loop stops at the shorter of the name list and rows_, so an empty name list changes
// nothing.
void YTDataVlTreeWidget::applyChannel(const QString& channel, bool on)
{
    if (!plot_)
        return;
    const QVector<QString> names = plot_->names();
    for (int row = 0; row < names.size() && row < int(rows_.size()); ++row) {
        if (!rows_[size_t(row)])
            continue;
        const QString key = names[row] + channel;
        if (on)
            plot_->addCurve(key);
        else
            plot_->removeCurve(key);
    }
}

// By the time of the click Qt has already toggled the box, so checkState() gives the new state. A
// group passes its state to all its children; a single channel updates its group and then its own
// curves.
void YTDataVlTreeWidget::dataItemClick(QTreeWidgetItem* item, int nCol)
{
    (void)nCol;
    if (!item)
        return;
    if (item->data(0, kKindRole).toInt() == GroupItem) {
        const Qt::CheckState state = item->checkState(1);
        for (int c = 0; c < item->childCount(); ++c) {
            item->child(c)->setCheckState(1, state);
            applyChannel(item->child(c)->data(0, kChannelRole).toString(), state == Qt::Checked);
        }
        return;
    }
    QTreeWidgetItem* parentItem = item->parent();
    if (parentItem) {
        int checked = 0;
        for (int c = 0; c < parentItem->childCount(); ++c)
            checked += parentItem->child(c)->checkState(1) == Qt::Checked;
        // With three components, three ticks check the group and none uncheck it; one or two leave
        // the group's box as it was.
        if (checked == parentItem->childCount())
            parentItem->setCheckState(1, Qt::Checked);
        else if (checked == 0)
            parentItem->setCheckState(1, Qt::Unchecked);
    }
    applyChannel(item->data(0, kChannelRole).toString(), item->checkState(1) == Qt::Checked);
}
