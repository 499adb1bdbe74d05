#pragma once

#include <KAboutData>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The program's command line: the log files to open, "--toggle" for desktop launchers, and
// the help, version, author and licence texts every KDE program answers.
// Main thread only; built after the application object (it reads its version).
class CommandLine
{
public:
    // Whether the raw arguments ask for one of the texts; those are answered before any
    // window or display is needed. A request this misses (such as "-vh") is still
    // answered once the full command line is read.
    static bool asksForTextOnly(int argc, char **argv);

    CommandLine();

    // Reads the arguments (the program's own first, Qt's options already removed). Unknown
    // options are kept in errorText() and otherwise ignored.
    void parse(const QStringList &arguments);

    bool asksForText() const;
    // Prints the text asked for on standard output and ends the process with status 0.
    [[noreturn]] void answerAndExit();

    // The files named, made absolute against workingDirectory, in the order given.
    QStringList files(const QString &workingDirectory) const;
    // What was wrong with the arguments; empty when nothing.
    QString errorText() const;

private:
    KAboutData m_about;
    QCommandLineParser m_parser;
    QCommandLineOption m_toggle;
    bool m_parsed = false;
};
