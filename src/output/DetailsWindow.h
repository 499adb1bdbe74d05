#pragma once

#include "AbstractLogParser.h"
#include "EventsDataCopier.h"

#include <QDialog>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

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
// time details are asked for. GUI thread only.
class DetailsWindow : public QDialog
{
    Q_OBJECT
public:
    // The file an event at a 0-based position of the log came from.
    using FileOfPosition = std::function<QString(int position)>;

    explicit DetailsWindow(QWidget *parent = nullptr);
    ~DetailsWindow() override;

    // Shows the event at the 0-based position of generator's log (the caller shows the
    // window). generator is not owned; it belongs to a log tab, which calls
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
    // The printer of "Print message"; it keeps the user's choices while the program runs.
    QPrinter *printer() const
    {
        return m_printer.get();
    }

    // Prints the current event on printer without asking; false when there is no event
    // or the painter cannot begin on the printer.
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

public Q_SLOTS:
    void on_prev_clicked();
    void on_next_clicked();
    void on_closeButton_clicked();

protected:
    // Left and Right step like prev and next; every key then goes on to the dialog.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showPosition(int position);
    void printClicked();
    void showValue(QTableWidgetItem *item);

    std::unique_ptr<Ui::DetailsWindow> ui;
    const EventGenerator *m_generator = nullptr; // not owned
    int m_position = 0;
    FileOfPosition m_fileOf; // of m_generator's log; empty for a log of one file
    int m_lineStep = 25; // device pixels between printed rows
    int m_gap = 10; // device pixels between a printed title and its value
    std::unique_ptr<QPrinter> m_printer;
    TextViewWindow *m_textView = nullptr; // child
};
