#pragma once
// A review sheet: the pictures a screen shows and the first frame of each clip, side by side
// on one page with a caption under each, so that a person can check them in one look.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace assetgen {

struct ReviewItem {
    QString file;  // a picture, or a QuickTime clip ("*.mov") shown by its first frame
    QString caption;
};

// The first frame of a Motion-JPEG QuickTime movie (as MovWriter writes them); null when the
// data holds none.
QImage firstMovFrame(const QByteArray& mov);

// Reads "title <text>" and "<file> <caption>" lines (blank lines and '#' lines skipped).
bool parseReviewList(const QString& text, QString* title, QList<ReviewItem>* items, QString* error);

// The sheet: each file looked up in `dirs` in turn. False with the reason when a file is
// missing or unreadable.
bool renderReviewSheet(
    const QString& title, const QList<ReviewItem>& items, const QStringList& dirs, QImage* sheet, QString* error);

}  // namespace assetgen
