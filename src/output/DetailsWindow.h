#pragma once

#include "AbstractLogParser.h"
#include "EventsDataCopier.h"

#include <QDialog>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class AsyncLoader;
class Event;
class EventGenerator;
class QKeyEvent;
class QPainter;
class QPrinter;
class QTableWidgetItem;
class TextViewWindow;

namespace Ui
{
class DetailsWindow;
}

// Every known property of one event as a table of titles and values, with its number in
// the log (and the file it came from, for a log read from several files), stepping to the
// previous or next event of the whole log and printing of the shown event on one page.
// The main window keeps one for its whole life and hands it a log tab's generator each
// time details are asked for. GUI thread only: the event is asked of the generator's
// loader and shown when its answer arrives, so that the window never waits for a scan
// running on the log; the number, the file and the steps follow the position at once.
class DetailsWindow : public QDialog
{
    Q_OBJECT
public:
    // The file an event at a 0-based position of the log came from.
    using FileOfPosition = std::function<QString(int position)>;

    explicit DetailsWindow(QWidget *parent = nullptr);
    ~DetailsWindow() override;

    // Shows the event at the 0-based position of generator's log (the caller shows the
    // window): its number, file and steps at once, its table when the loader answers
    // (eventShown). generator is not owned; it belongs to a log tab, which calls
    // forgetGenerator before it goes away. fileOf names the file of each event, for a log
    // read from several files (a journal history); empty for a log of one file.
    void setEvent(const EventGenerator *generator, int position, const FileOfPosition &fileOf = {});
    // Drops generator if it is the one shown: the table is emptied, the steps disabled.
    void forgetGenerator(const EventGenerator *generator);

    const EventGenerator *generator() const
    {
        return m_generator;
    }
    int position() const
    {
        return m_position;
    }
    // Whether the event of position() is still being read.
    bool loading() const
    {
        return m_request != 0;
    }
    // The printer of "Print message"; it keeps the user's choices while the program runs.
    QPrinter *printer() const
    {
        return m_printer.get();
    }

    // Prints the shown event on printer without asking; false when there is no event (or
    // it is still being read) or the painter cannot begin on the printer.
    bool printTo(QPrinter &printer);
    // Draws the heading and the pairs (in their order) on a page of width x height device
    // pixels and returns the top of each row. A row advances by the largest of lineStep,
    // the height of its title line and the wrapped height of its value; rows below the
    // page fall off it (one page).
    static QVector<int> drawDetails(QPainter &painter, int width, int height, const EventParameterList &pairs, int lineStep, int gap);
    // pairs sorted by title alone (case-sensitive, by UTF-16 code units).
    static EventParameterList sortedPairs(EventParameterList pairs);
    // The file of files (in the log's order, each with its events) that holds the 0-based
    // position; the last file for a position beyond their events (appended since they
    // were counted), empty when there are none.
    static QString fileOfPosition(const std::vector<AbstractLogParser::FileCount> &files, int position);

Q_SIGNALS:
    // Previous or next (by button or key) showed the event at position of generator's log.
    void stepped(const EventGenerator *generator, int position);
    // The answer for position() arrived and the table shows it (empty when the event could
    // not be read).
    void eventShown(int position);

public Q_SLOTS:
    void on_prev_clicked();
    void on_next_clicked();
    void on_closeButton_clicked();

protected:
    // Left and Right step like prev and next; every key then goes on to the dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showPosition(int position);
    void listenTo(const AsyncLoader *loader);
    void showLoaded(quint64 request, int position, std::shared_ptr<const Event> event);
    void clearTable();
    void printClicked();
    void showValue(QTableWidgetItem *item);

    std::unique_ptr<Ui::DetailsWindow> ui;
    const EventGenerator *m_generator = nullptr; // not owned
    int m_position = 0;
    FileOfPosition m_fileOf; // of m_generator's log; empty for a log of one file
    // The request whose answer is awaited; 0 when none is. Answers to any other are
    // dropped: they are for a position or a log shown before.
    quint64 m_request = 0;
    std::shared_ptr<const Event> m_event; // the event in the table; null while none is
    const AsyncLoader *m_answersFrom = nullptr; // the loader answering; compared only
    QMetaObject::Connection m_answers; // to m_answersFrom's singleLoaded
    int m_lineStep = 25; // device pixels between printed rows
    int m_gap = 10; // device pixels between a printed title and its value
    std::unique_ptr<QPrinter> m_printer;
    TextViewWindow *m_textView = nullptr; // child
};
