#include "app/shell/testscript/testscript.h"

#include <QFile>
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

class ScriptPrompts : public PromptHandler
{
public:
    explicit ScriptPrompts(QList<QStringList> lines)
        : lines_(std::move(lines))
    {}
    PromptAnswer answer(const PromptRequest& request) override
    {
        PromptAnswer a;
        const QString match = request.kind == PromptKind::Message ? request.text : request.title;
        if (!lines_.isEmpty() && lines_.first().size() >= 3 && kindOf(lines_.first()[0]) == request.kind &&
            lines_.first()[1] == match) {
            const QStringList line = lines_.takeFirst();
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
    QList<QStringList> lines_;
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
    if (prompts)
        return;
    prompts = new ScriptPrompts(lines(program, QStringLiteral("prompt")));
    Prompts::setHandler(prompts);
}

}  // namespace TestScript
