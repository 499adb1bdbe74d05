/*
 * Wraps a QCommandLineParser that KAboutData sets up, plus the "toggle" option and the file
 * arguments. asksForTextOnly scans the raw argv for exact text switches before any parsing; after
 * parse, asksForText and answerAndExit handle the same requests from the parsed option names, and
 * files and errorText report the rest.
 */
#include "CommandLine.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <cstdlib>

namespace
{
// The switches of the texts, as QCommandLineParser and KAboutData spell them.
const char *const textSwitches[] = {"-h", "--help", "-?", "--help-all", "-v", "--version", "--author", "--license"};
// The same as the parser names them once read.
const QStringList helpNames{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?"), QStringLiteral("help-all")};
const QStringList versionNames{QStringLiteral("v"), QStringLiteral("version")};
}

bool CommandLine::asksForTextOnly(int argc, char **argv)
{
    // Starts at 1 to skip the program name. Only whole-argument matches count, so "-vh" or
    // "--help=x" fall through to the full parse.
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // What follows "--" is file names.
        if (argument == "--")
            return false;
        for (const char *text : textSwitches) {
            if (argument == text)
                return true;
        }
    }
    return false;
}

CommandLine::CommandLine()
    : m_about(QStringLiteral("kelv-event-viewer"),
              QCoreApplication::translate("MainWindow", "System events journal"),
              QCoreApplication::applicationVersion(),
              QCoreApplication::translate("CommandLine", "Viewer of the operating system's journal of security events."),
              KAboutLicense::Unknown)
    , m_toggle(QStringLiteral("toggle"), QCoreApplication::translate("CommandLine", "Only bring the running window to the front (for desktop launchers)."))
{
    m_about.setupCommandLine(&m_parser);
    m_parser.addOption(m_toggle);
    m_parser.addPositionalArgument(QStringLiteral("files"),
                                   QCoreApplication::translate("CommandLine", "Log files to open, each in a tab of its own."),
                                   QCoreApplication::translate("CommandLine", "[FILE...]"));
}

void CommandLine::parse(const QStringList &arguments)
{
    // Remembers whether parsing succeeded; errorText gives the parser's message only after a
    // failure.
    m_parsed = m_parser.parse(arguments);
}

bool CommandLine::asksForText() const
{
    const QStringList asked = m_parser.optionNames();
    return std::any_of(asked.cbegin(), asked.cend(), [](const QString &name) {
        return helpNames.contains(name) || versionNames.contains(name) || name == QLatin1String("author") || name == QLatin1String("license");
    });
}

void CommandLine::answerAndExit()
{
    // showHelp and showVersion both end the process, so with "-h -v" only the help is printed:
    // help is checked first.
    const QStringList asked = m_parser.optionNames();
    for (const QString &name : asked) {
        if (helpNames.contains(name))
            m_parser.showHelp(EXIT_SUCCESS);
    }
    for (const QString &name : asked) {
        if (versionNames.contains(name))
            m_parser.showVersion();
    }
    // KAboutData answers --author and --license here.
    m_about.processCommandLine(&m_parser);
    // Reached when no request above has already ended the process.
    std::exit(EXIT_SUCCESS);
}

QStringList CommandLine::files(const QString &workingDirectory) const
{
    QStringList files;
    const QDir base(workingDirectory);
    // Empty arguments are dropped. With working directory "/var/log", "../tmp/./a.log" becomes
    // "/var/tmp/a.log"; an absolute argument is only cleaned.
    for (const QString &argument : m_parser.positionalArguments()) {
        if (!argument.isEmpty())
            files << QDir::cleanPath(base.absoluteFilePath(argument));
    }
    return files;
}

QString CommandLine::errorText() const
{
    return m_parsed ? QString() : m_parser.errorText();
}
