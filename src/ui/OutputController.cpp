#include "OutputController.h"

#include "EventWriters.h"
#include "EventsPrinter.h"
#include "ExportFormats.h"
#include "JournalHistory.h"
#include "LogFile.h"
#include "LogSource.h"
#include "LogWidget.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QSettings>
#include <QStandardPaths>

#include <optional>
#include <utility>

namespace
{
// Opens the print or export scope dialog on the selected events when there are any, else
// on the current page.
void offerScope(ScopeDialog *dialog, const LogWidget *tab)
{
    if (tab)
        dialog->offer(!tab->selectedEvents().empty());
}

// The save dialog of an export, with the export file types, opened on the suggested file.
// A bare name gets the chosen type's ending before the dialog asks whether to replace an
// existing file, so that it asks about the file that will be written.
class ExportFileDialog : public QFileDialog
{
public:
    ExportFileDialog(QWidget *parent, const QString &suggested)
        : QFileDialog(parent)
    {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        QStringList types;
        for (const ExportFormatRow *row = ExportFormats::begin(); row != ExportFormats::end(); ++row)
            types << row->fileType();
        setNameFilters(types);
        setDirectory(QFileInfo(suggested).absolutePath());
        selectFile(suggested);
    }

    void accept() override
    {
        // The type chosen last, whether by the user or by a program.
        for (const ExportFormatRow *row = ExportFormats::begin(); row != ExportFormats::end(); ++row) {
            if (row->fileType() == selectedNameFilter())
                setDefaultSuffix(QString::fromLatin1(row->ending).mid(1));
        }
        QFileDialog::accept();
    }
};

// The settings of the user's file that only the export reads; the rest is ConfigHandler's.
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("mirelko"), QStringLiteral("kelv-event-viewer"));
}

const QString exportGroup = QStringLiteral("Application settings");
const QString lastExportFolderKey = QStringLiteral("Last export folder");

// The identity of a file (device and inode); nothing when it does not exist.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString &path)
{
    LogFile::Identity identity;
    if (!LogFile::identify(path, identity))
        return std::nullopt;
    return std::make_pair(identity.device, identity.inode);
}

// Whether path is one of the files a tab of window reads (for a history tab, every file
// of the history).
bool isOpenLog(const QWidget *window, const QString &path)
{
    const auto identity = fileIdentity(path);
    if (!identity)
        return false;
    for (const LogWidget *tab : window->findChildren<LogWidget *>()) {
        const QStringList files = tab->isHistory() ? JournalHistory::files(JournalHistory::mainLogOf(tab->path())) : QStringList{tab->path()};
        for (const QString &file : files) {
            if (fileIdentity(file) == identity)
                return true;
        }
    }
    return false;
}
}

QString OutputController::suggestedExportFile(const LogWidget *tab) const
{
    // The folder of the last export while it is there, else the documents folder.
    QString folder = userSettings().value(exportGroup + QLatin1Char('/') + lastExportFolderKey).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A dialog on a folder that is not there opens wherever a file dialog was last.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::homePath();
    QString logName = tab ? QFileInfo(JournalHistory::mainLogOf(tab->path())).fileName() : QString();
    if (LogSource::isCompressedPath(logName))
        logName.chop(LogSource::compressedEnding().size());
    if (logName.isEmpty())
        logName = tr("events");
    const QString stem = logName + QLatin1Char('-') + QDate::currentDate().toString(Qt::ISODate);
    const QString ending = QString::fromLatin1(ExportFormats::begin()->ending);
    QString suggested = QDir(folder).filePath(stem + ending);
    // Never the name of a log that is open: Enter would offer to replace it.
    for (int n = 2; isOpenLog(m_window, suggested); ++n)
        suggested = QDir(folder).filePath(stem + QLatin1Char('-') + QString::number(n) + ending);
    return suggested;
}

namespace
{
// What a job of tab works on, taken on the GUI thread as the job starts. The job ends by
// giving the tab back; after a whole-log job, whose progress took over the tab's status,
// the tab counts again and so shows its event count.
OutputJobs::JobTarget jobTarget(LogWidget *tab, OutputController::Scope scope)
{
    OutputJobs::JobTarget target;
    target.generator = tab->generator();
    target.wholeLog = scope == OutputController::Scope::WholeLog;
    target.batchSize = LogWidget::pageSize();
    if (scope == OutputController::Scope::Selected)
        target.events = tab->selectedEvents();
    else if (scope == OutputController::Scope::CurrentPage)
        target.events = tab->pageEvents();
    const bool wholeLog = target.wholeLog;
    target.release = [tab, wholeLog] {
        // Posted while the tab is surely alive: a closed busy tab goes only on jobDone.
        if (wholeLog)
            QMetaObject::invokeMethod(tab, &LogWidget::refresh, Qt::QueuedConnection);
        tab->setBusy(false);
    };
    if (wholeLog) {
        target.progress = [tab](int percent) {
            QMetaObject::invokeMethod(
                tab,
                [tab, percent] {
                    tab->setPercentRead(percent);
                },
                Qt::QueuedConnection);
        };
    }
    return target;
}
}

OutputController::Scope OutputController::scopeOf(ExportDialog::ExportFilter filter)
{
    switch (filter) {
    case ExportDialog::ExportAll:
        return Scope::WholeLog;
    case ExportDialog::ExportSelected:
        return Scope::Selected;
    case ExportDialog::ExportCurrentPage:
        break;
    }
    return Scope::CurrentPage;
}

OutputController::Scope OutputController::scopeOf(PrinterDialog::PrintFilter filter)
{
    switch (filter) {
    case PrinterDialog::PrintAll:
        return Scope::WholeLog;
    case PrinterDialog::PrintSelected:
        return Scope::Selected;
    case PrinterDialog::PrintCurrentPage:
        break;
    }
    return Scope::CurrentPage;
}

OutputController::OutputController(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_eventsPrinter = new EventsPrinter(this);
    m_outputJobs = new OutputJobs(m_eventsPrinter, this);
    connect(m_outputJobs, &OutputJobs::exportFinished, this, &OutputController::exportFinished);
    m_printerDialog = new PrinterDialog(window);
    m_printerDialog->setWindowTitle(tr("Print events"));
    m_exportDialog = new ExportDialog(window);
    m_exportDialog->setWindowTitle(tr("Export events"));
}

OutputController::~OutputController()
{
    stopAll();
}

void OutputController::stopAll()
{
    m_outputJobs->stopAll();
}

void OutputController::offerPrint(const LogWidget *tab)
{
    offerScope(m_printerDialog, tab);
}

void OutputController::offerExport(const LogWidget *tab)
{
    offerScope(m_exportDialog, tab);
}

bool OutputController::takeForJob(LogWidget *tab)
{
    if (tab->isBusy()) {
        QMessageBox::information(m_window, m_window->windowTitle(), tr("An export or print of this log is still running."));
        return false;
    }
    tab->setBusy(true);
    return true;
}

void OutputController::print(LogWidget *tab, Scope scope, const QList<int> &parameterIds, const QStringList &groupTitles)
{
    if (!tab)
        return;
    if (m_outputJobs->isPrinting()) {
        QMessageBox::information(m_window, tr("Print events"), tr("A print job is still running."));
        return;
    }
    QPrintDialog dialog(m_eventsPrinter->printer(), m_window);
    if (dialog.exec() != QDialog::Accepted || !takeForJob(tab))
        return;
    m_outputJobs->startPrint(jobTarget(tab, scope), parameterIds, groupTitles);
}

void OutputController::exportEvents(LogWidget *tab, Scope scope)
{
    if (!tab)
        return;
    const QString fileName = askExportFileName(tab);
    if (fileName.isEmpty())
        return;
    if (isOpenLog(m_window, fileName)) {
        QMessageBox::warning(m_window,
                             tr("Export events"),
                             tr("%1 is a log open in this window. Exporting into it would destroy the events it holds: choose another file.").arg(fileName));
        return;
    }
    if (ExportFormats::formatOf(fileName) == ExportFormat::Unknown) {
        QMessageBox::warning(
            m_window,
            tr("Export events"),
            tr("The file name %1 ends with none of %2. Nothing was written.").arg(fileName, ExportFormats::endings().join(QStringLiteral(", "))));
        return;
    }
    if (!takeForJob(tab))
        return;
    userSettings().setValue(exportGroup + QLatin1Char('/') + lastExportFolderKey, QFileInfo(fileName).absolutePath());
    m_outputJobs->startExport(fileName, jobTarget(tab, scope));
}

QString OutputController::askExportFileName(const LogWidget *tab)
{
    ExportFileDialog dialog(m_window, suggestedExportFile(tab));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // A platform dialog may not have applied the ending.
    return ExportFormats::completedName(dialog.selectedFiles().value(0), dialog.selectedNameFilter());
}

void OutputController::exportFinished(const QString &fileName, const ExportResult &result)
{
    if (result.ok) {
        Q_EMIT exported(result.path.isEmpty() ? fileName : result.path);
        return;
    }
    QMessageBox::warning(m_window, tr("Export events"), tr("The events could not be exported to %1.\n%2").arg(fileName, result.error));
}
