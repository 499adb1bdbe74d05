/*
 * Shows one event's properties in a table and steps through a log by position, fetching each event
 * from the generator's loader without blocking the GUI. showPosition updates the number, file and
 * step buttons at once, takes a fresh request number and queues the read on the loader. showLoaded
 * fills the table only for the answer carrying that number. The event it keeps in m_event also
 * feeds printing, which draws the sorted, clipped pairs through drawDetails.
 */
#include "DetailsWindow.h"
#include "ui_DetailsWindow.h"

#include "AsyncLoader.h"
#include "DisplayText.h"
#include "Event.h"
#include "EventGenerator.h"
#include "TextViewWindow.h"
#include "kelveventviewer_debug.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>

#include <algorithm>

namespace
{
// A long value is cut short in the table (DisplayText); the text view shows all of it.
constexpr int fullTextRole = Qt::UserRole + 1;

// Keeps an icon the button already has; only an empty one is replaced by the style's standard
// pixmap.
void setFallbackIcon(QAbstractButton *button, QStyle::StandardPixmap fallback)
{
    if (button->icon().isNull())
        button->setIcon(button->style()->standardIcon(fallback));
}
}

DetailsWindow::DetailsWindow(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::DetailsWindow>())
    , m_printer(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
{
    ui->setupUi(this);
    setWindowTitle(tr("Event details"));
    setFallbackIcon(ui->prev, QStyle::SP_ArrowBack);
    setFallbackIcon(ui->next, QStyle::SP_ArrowForward);

    QHeaderView *horizontal = ui->eventTable->horizontalHeader();
    horizontal->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontal->setStretchLastSection(true);
    ui->eventTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // A4 with margins of 30 mm left, 20 mm top, 15 mm right and 20 mm bottom. The print dialog may
    // change these settings, and they persist in m_printer.
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageMargins(QMarginsF(30, 20, 15, 20), QPageLayout::Millimeter);
    m_textView = new TextViewWindow(this);

    connect(ui->buttonPrint, &QPushButton::clicked, this, &DetailsWindow::printClicked);
    connect(ui->eventTable, &QTableWidget::itemDoubleClicked, this, &DetailsWindow::showValue);
}

DetailsWindow::~DetailsWindow() = default;

EventParameterList DetailsWindow::sortedPairs(EventParameterList pairs)
{
    // Stable, so parameters sharing one title keep the order the copier gave them.
    std::stable_sort(pairs.begin(), pairs.end(), [](const EventParameter &a, const EventParameter &b) {
        return a.first < b.first;
    });
    return pairs;
}

QString DetailsWindow::fileOfPosition(const std::vector<AbstractLogParser::FileCount> &files, int position)
{
    // Example: files of 3 and 2 events. Position 3 is not below 3, so it passes the first file and
    // falls in the second (below 5). Position 7 passes both and gets the last file.
    qint64 before = 0;
    for (const AbstractLogParser::FileCount &file : files) {
        before += file.events;
        if (position < before)
            return file.path;
    }
    return files.empty() ? QString() : files.back().path;
}

void DetailsWindow::setEvent(const EventGenerator *generator, int position, const FileOfPosition &fileOf)
{
    m_generator = generator;
    m_fileOf = fileOf;
    showPosition(position);
}

void DetailsWindow::listenTo(const AsyncLoader *loader)
{
    // Same loader: the existing connection stays, so no answer is received twice.
    if (loader == m_answersFrom)
        return;
    disconnect(m_answers);
    m_answersFrom = loader;
    // Emitted on the loader's thread: the answer comes queued.
    if (loader)
        m_answers = connect(loader, &AsyncLoader::singleLoaded, this, &DetailsWindow::showLoaded);
}

void DetailsWindow::showPosition(int position)
{
    const EventGenerator *generator = m_generator;
    m_position = position;
    // Zeroed before anything else, so that an answer still on its way for the previous position is
    // dropped even when no new request is made below.
    m_request = 0;
    const int count = generator ? generator->count() : 0;
    ui->prev->setEnabled(position >= 1);
    ui->next->setEnabled(position < count - 1);

    clearTable();
    ui->eventNumber->clear();
    ui->eventFile->clear();
    ui->eventFile->setToolTip(QString());
    AsyncLoader *loader = generator ? generator->loader() : nullptr;
    // Done before the range check, so the connection follows the generator even when nothing is
    // requested.
    listenTo(loader);
    if (!loader || position < 0 || position >= count)
        return;
    ui->eventNumber->setText(tr("Event %1 of %2").arg(position + 1).arg(count));
    const QString file = m_fileOf ? m_fileOf(position) : QString();
    if (!file.isEmpty()) {
        ui->eventFile->setText(tr("File: %1").arg(file));
        ui->eventFile->setToolTip(file);
    }
    // Read on the loader's thread, after whatever scan runs there now.
    const quint64 request = AsyncLoader::nextRequest();
    m_request = request;
    QMetaObject::invokeMethod(
        loader,
        [loader, request, position] {
            // The lambda copies loader, request and position. It runs in the loader's thread
            // because loader is the context object.
            loader->requestSingle(request, position);
        },
        Qt::QueuedConnection);
}

void DetailsWindow::clearTable()
{
    m_event.reset();
    ui->eventTable->clearContents();
    ui->eventTable->setRowCount(0);
}

void DetailsWindow::showLoaded(quint64 request, int position, std::shared_ptr<const Event> event)
{
    // Zero never matches a live request: it marks that none is awaited.
    if (request == 0 || request != m_request)
        return;
    m_request = 0;
    if (!event) {
        // The line went away since the count: nothing to show, nothing said.
        ui->eventNumber->clear();
        ui->eventFile->clear();
        ui->eventFile->setToolTip(QString());
        Q_EMIT eventShown(position);
        return;
    }
    // The table and printTo both read this event until clearTable or the next answer replaces it.
    m_event = std::move(event);
    QTableWidget *table = ui->eventTable;
    const EventParameterList pairs = sortedPairs(EventsDataCopier::instance().eventParameters(m_event.get()));
    table->setRowCount(pairs.size());
    for (int row = 0; row < pairs.size(); ++row) {
        auto *title = new QTableWidgetItem(DisplayText::clipped(pairs[row].first));
        title->setTextAlignment(Qt::AlignTop | Qt::AlignHCenter);
        const QString &text = pairs[row].second;
        auto *value = new QTableWidgetItem(DisplayText::clipped(text));
        // The item shows the clipped text; the full text is stored in fullTextRole for showValue.
        value->setData(fullTextRole, text);
        value->setTextAlignment(Qt::AlignTop | Qt::AlignLeft);
        table->setItem(row, 0, title);
        table->setItem(row, 1, value);
    }
    Q_EMIT eventShown(position);
}

void DetailsWindow::forgetGenerator(const EventGenerator *generator)
{
    if (!generator || generator != m_generator)
        return;
    // Behaves like a null generator at position 0: count is 0, the table stays empty, both steps
    // are disabled and the loader connection is dropped.
    setEvent(nullptr, 0);
}

void DetailsWindow::on_prev_clicked()
{
    if (m_position < 1)
        return;
    showPosition(m_position - 1);
    // Emitted after showPosition, so m_position is already the new one.
    Q_EMIT stepped(m_generator, m_position);
}

void DetailsWindow::on_next_clicked()
{
    if (!m_generator || m_position >= m_generator->count() - 1)
        return;
    showPosition(m_position + 1);
    Q_EMIT stepped(m_generator, m_position);
}

void DetailsWindow::on_closeButton_clicked()
{
    hide();
}

void DetailsWindow::keyPressEvent(QKeyEvent *event)
{
    // The step runs first. The key is still passed on, so the dialog's own handling (such as
    // Escape) follows.
    if (event->key() == Qt::Key_Left)
        on_prev_clicked();
    else if (event->key() == Qt::Key_Right)
        on_next_clicked();
    QDialog::keyPressEvent(event);
}

void DetailsWindow::showValue(QTableWidgetItem *item)
{
    if (!item || item->column() != 1)
        return;
    m_textView->showText(item->data(fullTextRole).toString());
}

void DetailsWindow::printClicked()
{
    if (!m_event)
        return;
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(*m_printer);
}

bool DetailsWindow::printTo(QPrinter &printer)
{
    // Held for the whole print, whatever is shown meanwhile.
    const std::shared_ptr<const Event> event = m_event;
    if (!event)
        return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        qCDebug(KELV_VIEWER_LOG, "Printer Error: Could not link painter to printer.");
        return false;
    }
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // One page holds far less than a clipped value; wrapping all of a huge one would
    // block the window for as long as it takes.
    EventParameterList pairs = sortedPairs(EventsDataCopier::instance().eventParameters(event.get()));
    for (EventParameter &pair : pairs)
        pair.second = DisplayText::clipped(pair.second);
    drawDetails(painter, int(page.width()), int(page.height()), pairs, m_lineStep, m_gap);
    painter.end();
    return true;
}

QVector<int> DetailsWindow::drawDetails(QPainter &painter, int width, int height, const EventParameterList &pairs, int lineStep, int gap)
{
    QVector<int> rowTops;
    rowTops.reserve(pairs.size());
    // Each text gets the page width to the right of left, and a rectangle one page tall starting
    // at top. Whatever falls below the page is cut off.
    const auto area = [width, height](int left, int top) {
        return QRect(QPoint(left, top), QPoint(width - 1, top + height - 1));
    };

    painter.setFont(QFont(QStringLiteral("Times New Roman"), 14, 75));
    painter.drawText(area(0, 0), Qt::AlignHCenter | Qt::AlignTop, tr("EVENT DETAILS"));

    painter.setFont(QFont(QStringLiteral("Times New Roman"), 14, 50));
    // The heading takes the first step and one step is left blank: with lineStep 25, the first row
    // starts at y 50.
    int y = 2 * lineStep;
    for (const EventParameter &pair : pairs) {
        // Example: from y 50, a row whose value wraps to 60 pixels puts the next row at 110, not
        // 75.
        rowTops.append(y);
        QRect titleBounds;
        painter.drawText(area(0, y), Qt::AlignLeft | Qt::AlignTop, pair.first + QLatin1Char(':'), &titleBounds);
        QRect valueBounds;
        // The value starts gap pixels to the right of this row's own title, so values do not line
        // up in one column.
        painter.drawText(area(titleBounds.width() + gap, y), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, pair.second, &valueBounds);
        // The title counts too: where the fonts' lines are taller than the step, an
        // empty or short value must not let the next row overlap this one.
        y += std::max({lineStep, titleBounds.height(), valueBounds.height()});
    }
    return rowTops;
}
