#pragma once

#include "ExportDialog.h"
#include "OutputJobs.h"
#include "PrinterDialog.h"

#include <QObject>
#include <QStringList>

class EventsPrinter;
class LogWidget;
class QWidget;

// The window's print and export: the scope dialogs, the printer, and the jobs that write
// a tab's events on threads of their own. A tab is busy from the start of its job to the
// end, and takes one job at a time. Lives on the GUI thread.
class OutputController : public QObject
{
    Q_OBJECT
public:
    // Which events of a tab a job works on; the values are those of the scope dialogs.
    enum class Scope { WholeLog = 0, CurrentPage = 1, Selected = 2 };

    static Scope scopeOf(ExportDialog::ExportFilter filter);
    static Scope scopeOf(PrinterDialog::PrintFilter filter);

    // window: parent of the dialogs and of the messages; the controller is its child.
    explicit OutputController(QWidget *window);
    // Stops and waits for every running job.
    ~OutputController() override;

    EventsPrinter *eventsPrinter() const
    {
        return m_eventsPrinter;
    }
    PrinterDialog *printerDialog() const
    {
        return m_printerDialog;
    }
    ExportDialog *exportDialog() const
    {
        return m_exportDialog;
    }
    OutputJobs *outputJobs() const
    {
        return m_outputJobs;
    }

    // Shows the print or export scope dialog for tab: on the selected events when there
    // are any, else on the current page.
    void offerPrint(const LogWidget *tab);
    void offerExport(const LogWidget *tab);

    // Asks for the printer and prints scope of tab with the chosen columns.
    void print(LogWidget *tab, Scope scope, const QList<int> &parameterIds, const QStringList &groupTitles);
    // Asks for the file name and exports scope of tab; a failure is told in a message box
    // once the job has ended. A log open in the window is refused as the target.
    void exportEvents(LogWidget *tab, Scope scope);

    // Asks every running job to stop and waits for all of them; for the window's shut-down.
    void stopAll();

    // The file the save dialog of an export of tab opens on: "<log name>-<date>" with the
    // first format's ending, in the folder of the last export (kept in the user's
    // settings) or else the documents folder; never a log that is open in the window.
    QString suggestedExportFile(const LogWidget *tab) const;

Q_SIGNALS:
    // An export job has written its events into path.
    void exported(const QString &path);

private:
    // Marks tab busy for a job, unless a job already uses it (said in a message box);
    // false then.
    bool takeForJob(LogWidget *tab);
    // The save dialog on the suggested file of tab, with the export file types; a name
    // without an ending gets the chosen type's. Empty when cancelled.
    QString askExportFileName(const LogWidget *tab);
    void exportFinished(const QString &fileName, const ExportResult &result);

    QWidget *m_window = nullptr; // the parent
    EventsPrinter *m_eventsPrinter = nullptr; // child; the printer and the export writers
    OutputJobs *m_outputJobs = nullptr; // child
    PrinterDialog *m_printerDialog = nullptr; // child of the window
    ExportDialog *m_exportDialog = nullptr; // child of the window
};
