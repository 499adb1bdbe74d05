/*
 * Gathers LogInfo from the file system and shows it in a dialog. gather either reads one file's
 * size and times, or, for a journal history path, goes to its main log and lists each history
 * file, taking them from the parser's last counts or, before any count, from the files the history
 * has now. The window fills its value labels and a table of history files. It also fills a table
 * of skipped files that the constructor adds below the generated layout, and it resizes when the
 * files table appears or disappears. The size and rotation texts are static, so they work without
 * a window.
 */
#include "LogInfoWindow.h"
#include "ui_LogInfoWindow.h"

#include "DateText.h"
#include "JournalHistory.h"

#include <KFormat>

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

namespace
{
// Units of the size texts, by rotation kind 1..4; periods by kind 5..8.
const char *const unitWords[] = {
    QT_TRANSLATE_NOOP("LogInfoWindow", "bytes"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "kilobytes"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "megabytes"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "gigabytes"),
};
const char *const periodWords[] = {
    QT_TRANSLATE_NOOP("LogInfoWindow", "daily"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "weekly"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "monthly"),
    QT_TRANSLATE_NOOP("LogInfoWindow", "yearly"),
};

// Callers pass the rotation kind minus SizeBytes, 0..3, as rotationText does.
QString unitWord(int index)
{
    return LogInfoWindow::tr(unitWords[index]);
}
}

namespace
{
LogInfo gatherHistory(const QString &mainLog, bool withRotation, const std::vector<AbstractLogParser::FileCount> &counts)
{
    LogInfo info;
    info.path = mainLog;
    // Before any count the history is listed from disk: a file gone between listing and stat gets
    // size 0, and every file gets events -1, shown as not counted.
    if (counts.empty()) {
        for (const QString &path : JournalHistory::files(mainLog)) {
            const QFileInfo file(path);
            info.files.push_back({path, file.exists() ? quint64(file.size()) : 0, -1});
        }
    } else {
        // Counted figures are taken as given, except that a negative fileSize becomes 0.
        for (const AbstractLogParser::FileCount &count : counts)
            info.files.push_back({count.path, quint64(std::max<qint64>(count.fileSize, 0)), count.events});
    }
    // The total sums every listed entry, including files no longer on disk, because the sum comes
    // before the exists test.
    for (const LogInfo::File &entry : info.files) {
        info.size += entry.size;
        // A file rotated away since the count has no times to tell.
        const QFileInfo file(entry.path);
        if (!file.exists())
            continue;
        // Birth is taken from the first file still on disk, which is the oldest when files come
        // oldest first; modified is the latest over all existing files.
        if (!info.birth.isValid())
            info.birth = file.birthTime();
        const QDateTime modified = file.lastModified();
        if (!info.modified.isValid() || modified > info.modified)
            info.modified = modified;
    }
    info.skipped = JournalHistory::skipped(mainLog);
    if (withRotation)
        info.rotation = LogRotation::read(mainLog);
    return info;
}
}

LogInfo LogInfo::gather(const QString &path, bool withRotation, const std::vector<AbstractLogParser::FileCount> &counts)
{
    // A history is reported under its main log, so path, skipped files and rotation all refer to
    // that log.
    if (JournalHistory::isHistoryPath(path))
        return gatherHistory(JournalHistory::mainLogOf(path), withRotation, counts);
    LogInfo info;
    const QFileInfo file(path);
    info.path = path;
    // A missing file leaves size 0 and both dates invalid.
    if (file.exists()) {
        info.size = quint64(file.size());
        info.birth = file.birthTime();
        info.modified = file.lastModified();
    }
    if (withRotation)
        info.rotation = LogRotation::read(path);
    return info;
}

LogInfoWindow::LogInfoWindow(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::LogInfoWindow>())
{
    ui->setupUi(this);
    setWindowTitle(tr("Log file information"));
    // Both the accept and the reject button close the dialog through reject, so the dialog never
    // ends as accepted.
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::reject);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui->historyFiles->setHorizontalHeaderLabels({tr("File"), tr("Size"), tr("Events")});
    ui->historyFiles->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui->historyFiles->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ui->historyFiles->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // The files of a history share their directory and differ only in their names, at the end.
    ui->historyFiles->setTextElideMode(Qt::ElideLeft);
    // Hidden until setLogInfo receives history files.
    ui->historyFiles->hide();

    m_skippedTitle = new QLabel(this);
    m_skippedTitle->setObjectName(QStringLiteral("skippedTitle"));
    m_skippedFiles = new QTableWidget(0, 2, this);
    m_skippedFiles->setObjectName(QStringLiteral("skippedFiles"));
    m_skippedFiles->setHorizontalHeaderLabels({tr("File"), tr("Reason")});
    m_skippedFiles->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_skippedFiles->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_skippedFiles->verticalHeader()->hide();
    m_skippedFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_skippedFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_skippedFiles->setTextElideMode(Qt::ElideLeft);
    // The button box is added back at row 4, below the skipped-files title at row 2 and its table
    // at row 3.
    ui->gridLayout_2->removeWidget(ui->buttonBox);
    ui->gridLayout_2->addWidget(m_skippedTitle, 2, 0);
    ui->gridLayout_2->addWidget(m_skippedFiles, 3, 0);
    ui->gridLayout_2->addWidget(ui->buttonBox, 4, 0);
    m_skippedTitle->hide();
    m_skippedFiles->hide();
}

QString LogInfoWindow::skipReasonText(const JournalHistory::Skipped &file)
{
    using Reason = JournalHistory::Skipped::Reason;
    switch (file.reason) {
    case Reason::SymbolicLink:
        // When detail is empty the shorter text is used, without a target.
        return file.detail.isEmpty() ? tr("Symbolic link") : tr("Symbolic link to %1").arg(file.detail);
    case Reason::NotRegular:
        return tr("Not a regular file");
    case Reason::Unreadable:
        return tr("Cannot be read: %1").arg(file.detail);
    case Reason::NotGzip:
        return tr("Not a gzip file");
    }
    // Reached only for a reason value outside the four cases, which gives an empty text.
    return QString();
}

void LogInfoWindow::showSkipped(const std::vector<JournalHistory::Skipped> &skipped)
{
    const int rows = int(skipped.size());
    // %n picks the plural form from rows, e.g. "Skipped files (3)".
    m_skippedTitle->setText(tr("Skipped files (%n)", nullptr, rows));
    m_skippedFiles->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        const JournalHistory::Skipped &file = skipped[size_t(row)];
        const QString texts[] = {file.path, skipReasonText(file)};
        for (int column = 0; column < 2; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            // Cells are selectable but not editable, and the tooltip shows the full text that left
            // eliding may cut.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setToolTip(texts[column]);
            m_skippedFiles->setItem(row, column, item);
        }
    }
    // The section shows only when at least one file was skipped.
    m_skippedTitle->setVisible(rows > 0);
    m_skippedFiles->setVisible(rows > 0);
}

LogInfoWindow::~LogInfoWindow() = default;

void LogInfoWindow::setLogInfo(const LogInfo &info)
{
    ui->path->setText(info.path);
    ui->size->setText(sizeText(info.size));
    ui->birth->setText(DateText::full(info.birth));
    ui->modified->setText(DateText::full(info.modified));
    ui->rotation->setText(rotationText(info.rotation));

    QTableWidget *table = ui->historyFiles;
    // This records whether the table was shown before this update, so the window grows only when
    // the table first appears and shrinks only when it goes away; repeated calls keep the size the
    // user chose.
    const bool wasShown = !table->isHidden();
    table->setRowCount(int(info.files.size()));
    for (int row = 0; row < int(info.files.size()); ++row) {
        const LogInfo::File &file = info.files[size_t(row)];
        const auto cell = [table, row](int column, const QString &text, Qt::Alignment alignment) {
            auto *item = new QTableWidgetItem(text);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // AlignVCenter is added to every cell, so the caller chooses only the horizontal
            // alignment.
            item->setTextAlignment(int(alignment | Qt::AlignVCenter));
            table->setItem(row, column, item);
        };
        cell(0, file.path, Qt::AlignLeft);
        table->item(row, 0)->setToolTip(file.path);
        cell(1, sizeText(file.size), Qt::AlignRight);
        // Events of -1 leave the cell empty rather than showing a number.
        cell(2, file.events >= 0 ? QString::number(file.events) : QString(), Qt::AlignRight);
    }
    table->setVisible(!info.files.empty());
    showSkipped(info.skipped);
    // expandedTo keeps any dimension that is already larger than 640x360; with no files after a
    // shown table, the window falls back to its minimum size hint.
    if (!info.files.empty() && !wasShown)
        resize(size().expandedTo(QSize(640, 360)));
    else if (info.files.empty() && wasShown)
        resize(minimumSizeHint());
}

QString LogInfoWindow::sizeText(quint64 size)
{
    // The desktop's own form ("8.7 MiB"), in the user's language and number format.
    return KFormat().formatByteSize(double(size));
}

QString LogInfoWindow::rotationText(const LogRotation &rotation)
{
    // Size kinds 1..4 map to unit words 0..3, so SizeMegabytes with amount 100 gives "100
    // megabytes".
    if (rotation.kind >= LogRotation::SizeBytes && rotation.kind <= LogRotation::SizeGigabytes)
        return QStringLiteral("%1 %2").arg(QString::number(rotation.amount), unitWord(int(rotation.kind - LogRotation::SizeBytes)));
    // Period kinds 5..8 map to periodWords 0..3; None or any other kind gives an empty text.
    if (rotation.kind >= LogRotation::Daily && rotation.kind <= LogRotation::Yearly)
        return tr(periodWords[rotation.kind - LogRotation::Daily]);
    return QString();
}
