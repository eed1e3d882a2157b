#include "platform/desktop/opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace platform {
namespace {

class DesktopFolderOpener : public FolderOpener
{
public:
    bool openFolder(const QString& absolutePath) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
    }
};

DesktopFolderOpener& desktopOpener()
{
    static DesktopFolderOpener opener;
    return opener;
}

FolderOpener* g_opener = nullptr;

}  // namespace

FolderOpener& folderOpener()
{
    return g_opener ? *g_opener : desktopOpener();
}

FolderOpener* setFolderOpener(FolderOpener* opener)
{
    FolderOpener* previous = g_opener;
    g_opener = opener;
    return previous;
}

}  // namespace platform
