/*
 * Plays a script of tab-separated lines against the running program, in two independent streams.
 * Prompt lines answer dialogs through the handler that installPrompts sets; action lines are
 * triggered one by one from a timer that runMenuActions starts. Both read the file afresh through
 * lines and keep only a count of the lines already used, so lines may be appended during a run,
 * but removing or reordering used ones would shift the count. Without a usable script file neither
 * is set up.
 */
#include "app/shell/testscript/testscript.h"

#include <QAction>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <QMessageBox>
#include <sys/stat.h>
#include <unistd.h>

#include "app/shell/feedback/prompts.h"
#include "app/shell/tracelog.h"

namespace TestScript {

namespace {

QString scriptPath()
{
    const QByteArray path = qgetenv("VEXO_TEST_SCRIPT");
    if (path.isEmpty())
        return QString();
    struct stat st;
    // lstat does not follow links, so a symbolic link is refused, as is anything but a regular
    // file owned by the real user.
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return QString();
    return QFile::decodeName(path);
}

int buttonOf(const QString& name)
{
    if (name == QLatin1String("Yes"))
        return QMessageBox::Yes;
    if (name == QLatin1String("No"))
        return QMessageBox::No;
    if (name == QLatin1String("Cancel"))
        return QMessageBox::Cancel;
    // "Ok" and any unknown name end here.
    return QMessageBox::Ok;
}

PromptKind kindOf(const QString& name)
{
    if (name == QLatin1String("directory"))
        return PromptKind::Directory;
    if (name == QLatin1String("open"))
        return PromptKind::OpenFile;
    if (name == QLatin1String("save"))
        return PromptKind::SaveFile;
    if (name == QLatin1String("choice"))
        return PromptKind::Choice;
    return PromptKind::Message;
}

// A script text "tr:<context>:<source>" stands for that source text as the program shows
// it in the current language; any other text stands for itself.
QString shownText(const QString& scripted)
{
    static const QString prefix = QStringLiteral("tr:");
    // For "tr:QWizard:&Next >" the search starts at 3 and finds the colon at 10, which gives
    // context "QWizard" and source "&Next >". Later colons stay in the source; without a second
    // colon the text is taken literally.
    const int colon = scripted.indexOf(QLatin1Char(':'), prefix.size());
    if (!scripted.startsWith(prefix) || colon < 0)
        return scripted;
    const QByteArray context = scripted.mid(prefix.size(), colon - prefix.size()).toUtf8();
    const QByteArray source = scripted.mid(colon + 1).toUtf8();
    return QCoreApplication::translate(context.constData(), source.constData());
}

class ScriptPrompts : public PromptHandler
{
public:
    explicit ScriptPrompts(QString program)
        : program_(std::move(program))
    {}
    PromptAnswer answer(const PromptRequest& request) override
    {
        PromptAnswer a;
        // Read again on every request: the test may add answers while the program runs.
        const QList<QStringList> all = lines(program_, QStringLiteral("prompt"));
        const QString match = request.kind == PromptKind::Message ? request.text : request.title;
        // Only the next unused line is tried, so answers must stand in the order of the prompts.
        // Its fields are kind, expected text and answer; a mismatch leaves the line unused for a
        // later prompt.
        if (used_ < all.size() && all[used_].size() >= 3 && kindOf(all[used_][0]) == request.kind &&
            shownText(all[used_][1]) == match) {
            const QStringList line = all[used_++];
            TraceLog::write(QStringLiteral("test script answered %1").arg(Prompts::describe(request)));
            if (request.kind == PromptKind::Message)
                a.button = buttonOf(line[2]);
            else if (request.kind == PromptKind::Choice)
                a.choice = line[2];
            else
                a.path = line[2];
            return a;
        }
        TraceLog::write(QStringLiteral("test script unexpected prompt %1").arg(Prompts::describe(request)));
        a.button = (request.buttons & QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
        a.choice = QStringLiteral("");
        return a;
    }

private:
    QString program_;
    int used_ = 0;
};

}  // namespace

bool isActive()
{
    return !scriptPath().isEmpty();
}

QList<QStringList> lines(const QString& program, const QString& kind)
{
    QList<QStringList> out;
    QFile f(scriptPath());
    if (f.fileName().isEmpty() || !f.open(QIODevice::ReadOnly))
        return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2 || fields[0] != program || fields[1] != kind)
            continue;
        // With the program and kind fields gone, an action line starts at its menu name and a
        // prompt line at its prompt kind.
        fields.removeFirst();
        fields.removeFirst();
        out << fields;
    }
    return out;
}

void installPrompts(const QString& program)
{
    if (!isActive())
        return;
    static ScriptPrompts* prompts = nullptr;
    // A second call keeps the first handler and its program name.
    if (prompts)
        return;
    prompts = new ScriptPrompts(program);
    Prompts::setHandler(prompts);
}

void runMenuActions(QWidget* window, const QString& program)
{
    if (!isActive())
        return;
    auto* timer = new QTimer(window);
    // Shared, because the lambda is stored as a copy and cannot change a plain int it captures by
    // value.
    auto done = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, window, [window, program, done] {
        const QList<QStringList> actions = lines(program, QStringLiteral("action"));
        // The timer keeps running, so an action appended later is still picked up.
        if (*done >= actions.size())
            return;
        // Counted before the trigger: if that opens a modal dialog, the timer can fire inside the
        // dialog's event loop and must go on to the next action. An action not found is thus
        // logged once and not retried.
        const QStringList action = actions[(*done)++];
        for (QMenu* menu : window->findChildren<QMenu*>())
            if (action.size() >= 2 && menu->objectName() == action[0])
                for (QAction* a : menu->actions())
                    if (a->text() == shownText(action[1])) {
                        TraceLog::write(QStringLiteral("test script triggers %1 %2").arg(action[0], action[1]));
                        a->trigger();
                        return;
                    }
        TraceLog::write(QStringLiteral("test script found no action %1").arg(action.join(QLatin1Char(' '))));
    });
    timer->start(500);
}

}  // namespace TestScript
