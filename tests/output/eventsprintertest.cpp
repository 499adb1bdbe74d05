// The printed report: what lands on which page, on a device that records the texts
// drawn, and the same report on a PDF printer.
#include "EventsPrinter.h"
#include "OutputTestSupport.h"

#include "AsyncLoader.h"
#include "AuxPar.h"
#include "Event.h"
#include "EventDecoder.h"
#include "EventGenerator.h"
#include "LogParser.h"
#include "PrinterDialog.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace
{
struct RecordedPage {
    QStringList texts; // in drawing order
    QList<QPointF> origins; // of each text's baseline, in device pixels
    int rects = 0;
};

// Keeps the text of every text item drawn, page by page.
class RecordingEngine : public QPaintEngine
{
public:
    explicit RecordingEngine(QList<RecordedPage> &pages)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_pages(pages)
    {
    }
    bool begin(QPaintDevice *) override
    {
        return true;
    }
    bool end() override
    {
        return true;
    }
    void updateState(const QPaintEngineState &) override
    {
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override
    {
    }
    void drawTextItem(const QPointF &origin, const QTextItem &item) override
    {
        m_pages.last().texts << item.text();
        m_pages.last().origins << state->transform().map(origin);
    }
    void drawRects(const QRect *, int count) override
    {
        m_pages.last().rects += count;
    }
    void drawRects(const QRectF *, int count) override
    {
        m_pages.last().rects += count;
    }
    Type type() const override
    {
        return QPaintEngine::User;
    }

private:
    QList<RecordedPage> &m_pages;
};

// A paged device at 96 dpi whose page layout the test chooses. (Qt offers no other way
// to make one than its deprecated constructor.)
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
class RecordingDevice : public QPagedPaintDevice
{
public:
    explicit RecordingDevice(const QPageLayout &layout)
        : m_engine(pages)
    {
        pages.append(RecordedPage());
        setPageLayout(layout);
    }
    bool newPage() override
    {
        pages.append(RecordedPage());
        return true;
    }
    QPaintEngine *paintEngine() const override
    {
        return const_cast<RecordingEngine *>(&m_engine);
    }

    QList<RecordedPage> pages;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        const QRect full = pageLayout().fullRectPixels(96);
        switch (metric) {
        case PdmWidth:
            return full.width();
        case PdmHeight:
            return full.height();
        case PdmWidthMM:
            return int(pageLayout().fullRect(QPageLayout::Millimeter).width());
        case PdmHeightMM:
            return int(pageLayout().fullRect(QPageLayout::Millimeter).height());
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    RecordingEngine m_engine;
};
QT_WARNING_POP

QPageLayout landscapeA4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(30, 20, 15, 20), QPageLayout::Millimeter);
}

std::unique_ptr<Event> makeEvent(const QByteArray &bodyMembers)
{
    return Event::fromJsonLine(R"({"ISODATE":"2024-03-01T10:15:02+03:00","HOST":"ws1","PRIORITY":"notice","MSG":{"pam":{"name_en":"User logged in")"
                               + (bodyMembers.isEmpty() ? QByteArray() : "," + bodyMembers) + "}}}\n");
}

int indexOf(const QStringList &texts, const QString &text)
{
    return texts.indexOf(text);
}

// The text objects ("BT" .. "ET") of every page of a PDF, in order, the title block's
// lines left out (it holds the time of printing). Glyph numbers depend on the order in
// which a document first used them, so they are renumbered per font in order of use.
QList<QByteArray> pdfTextObjects(const QByteArray &pdf)
{
    QList<QByteArray> objects;
    QHash<QString, int> glyphs;
    const QRegularExpression fontName(QStringLiteral("/F\\d+"));
    const QRegularExpression glyph(QStringLiteral("<([0-9A-F]{4})>"));
    int titleLines = 2;
    for (int start = pdf.indexOf("stream\n"); start >= 0; start = pdf.indexOf("stream\n", start)) {
        start += 7;
        const int end = pdf.indexOf("\nendstream", start);
        if (end < 0)
            break;
        QByteArray zipped = pdf.mid(start, end - start);
        start = end + 10;
        if (!zipped.startsWith('\x78')) // not zlib (font data): no text here
            continue;
        zipped.prepend(QByteArray::fromHex("00100000")); // qUncompress's size hint
        const QByteArray page = qUncompress(zipped);
        for (int from = page.indexOf("BT\n"); from >= 0; from = page.indexOf("BT\n", from)) {
            const int to = page.indexOf("ET\n", from);
            if (to < 0)
                break;
            QString object = QString::fromLatin1(page.mid(from + 3, to - from - 3));
            from = to;
            if (titleLines > 0) {
                --titleLines;
                continue;
            }
            const QString font = fontName.match(object).captured();
            QString renumbered;
            int done = 0;
            for (auto glyphIt = glyph.globalMatch(object); glyphIt.hasNext();) {
                const QRegularExpressionMatch g = glyphIt.next();
                const QString key = font + g.captured(1);
                if (!glyphs.contains(key))
                    glyphs.insert(key, glyphs.size());
                renumbered += object.mid(done, g.capturedStart() - done) + QLatin1Char('<') + QString::number(glyphs.value(key)) + QLatin1Char('>');
                done = g.capturedEnd();
            }
            renumbered += object.mid(done);
            renumbered.replace(fontName, QStringLiteral("/F"));
            objects << renumbered.toLatin1();
        }
    }
    return objects;
}
}

class EventsPrinterTest : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        useOutputTestEnvironment();
    }

private Q_SLOTS:
    void oneEventMakesOnePage()
    {
        EventsPrinter printer;
        RecordingDevice device(landscapeA4());
        const auto one = makeEvent(R"("terminal":"tty2")");
        QVERIFY(printer.printEvents(device, {one.get()}, {AuxParId::Terminal, AuxParId::Pid}, {}));
        QCOMPARE(device.pages.size(), 1);
        const QStringList texts = device.pages.first().texts;
        // Title block, header, the row, the page number last.
        QCOMPARE(texts.first(), QStringLiteral("LOG REPORT"));
        int at = 0;
        for (const QString &title : printer.columnTitles()) {
            const int found = indexOf(texts, title);
            QVERIFY2(found > at, qPrintable(title));
            at = found;
        }
        for (const char *cell : {"1", "2024-03-01T10:15:02+03:00", "PAM modules", "notice", "User logged in", "Terminal: tty2"}) {
            const int found = texts.indexOf(QString::fromUtf8(cell), at);
            QVERIFY2(found > at, cell);
            at = found;
        }
        QCOMPARE(texts.size(), at + 2);
        QCOMPARE(texts.last(), QStringLiteral("1"));
        QCOMPARE(device.pages.first().rects, 12); // six header cells, six row cells
    }

    // A row that does not fit under the rows above it moves whole to the next page, under
    // a repeated header; the title block stays on the first page.
    void tallRowMovesToTheNextPage()
    {
        EventsPrinter printer;
        const QPageLayout small(QPageSize(QPageSize::A6), QPageLayout::Landscape, QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
        RecordingDevice device(small);
        // A row of explicit lines, as many as fit on a page under its header: too tall for
        // what the title, the header and the first row leave of the first page.
        const int height = small.paintRectPixels(96).height();
        const QFontMetrics body(QFont(QStringLiteral("Times New Roman"), 8), &device);
        const QFontMetrics bold(QFont(QStringLiteral("Times New Roman"), 8, 75), &device);
        const int header = bold.boundingRect(QRect(0, 0, 1000, 1 << 20), Qt::AlignCenter | Qt::TextWordWrap, printer.columnTitles().last()).height() + 6;
        QString shown = QStringLiteral("Terminal: top");
        QByteArray text = "top";
        for (int i = 2;; ++i) {
            const QString more = shown + QStringLiteral("\nline") + QString::number(i);
            if (body.boundingRect(QRect(0, 0, 1000, 1 << 20), Qt::TextWordWrap, more + QStringLiteral("\nbottom")).height() + 6 > height - header)
                break;
            shown = more;
            text += "\\nline" + QByteArray::number(i);
        }
        text += "\\nbottom";
        const auto first = makeEvent(R"("terminal":"first")");
        const auto tall = makeEvent("\"terminal\":\"" + text + "\"");
        const auto last = makeEvent(R"("terminal":"last")");
        QVERIFY(printer.printEvents(device, {first.get(), tall.get(), last.get()}, {AuxParId::Terminal}, {}));
        QCOMPARE(device.pages.size(), 3);
        const QStringList one = device.pages[0].texts;
        const QStringList two = device.pages[1].texts;
        const QStringList three = device.pages[2].texts;
        QCOMPARE(one.first(), QStringLiteral("LOG REPORT"));
        QVERIFY(!two.contains(QStringLiteral("LOG REPORT")));
        QVERIFY(one.contains(QStringLiteral("Terminal: first")));
        QVERIFY(!one.contains(QStringLiteral("Terminal: top")));
        QVERIFY(two.contains(QStringLiteral("Terminal: top")));
        QVERIFY(two.contains(QStringLiteral("bottom")));
        QVERIFY(three.contains(QStringLiteral("Terminal: last")));
        for (const QStringList &page : {two, three}) {
            for (const QString &title : printer.columnTitles())
                QVERIFY2(page.indexOf(title) >= 0 && page.indexOf(title) < 6, qPrintable(title));
        }
        QCOMPARE(one.last(), QStringLiteral("1"));
        QCOMPARE(two.last(), QStringLiteral("2"));
        QCOMPARE(three.last(), QStringLiteral("3"));
    }

    // Names come back on many rows and are laid out once: every row still shows its own,
    // at its own place, and a name of two lines makes its row taller.
    void repeatedTextsKeepTheirPlaces()
    {
        EventsPrinter printer;
        RecordingDevice device(landscapeA4());
        const auto named = [](const QByteArray &name, int second) {
            return Event::fromJsonLine("{\"ISODATE\":\"2024-03-01T10:15:0" + QByteArray::number(second)
                                       + "+03:00\",\"PRIORITY\":\"notice\",\"MSG\":{\"pam\":{\"name_en\":\"" + name + "\"}}}\n");
        };
        const auto first = named("Same name", 1);
        const auto twoLines = named("Upper line\\nlower line", 2);
        const auto second = named("Same name", 3);
        const auto third = named("Same name", 4);
        QVERIFY(first && twoLines && second && third);
        QVERIFY(printer.printEvents(device, {first.get(), twoLines.get(), second.get(), third.get()}, {}, {}));
        QCOMPARE(device.pages.size(), 1);
        const RecordedPage &page = device.pages.first();
        const auto origin = [&page](const QString &text, int from = 0) {
            const int at = page.texts.indexOf(text, from);
            return at < 0 ? QPointF(-1, -1) : page.origins.at(at);
        };
        QList<QPointF> names;
        for (int i = 0; i < page.texts.size(); ++i) {
            if (page.texts.at(i) == QLatin1String("Same name"))
                names << page.origins.at(i);
        }
        QCOMPARE(names.size(), 3);
        const QPointF upper = origin(QStringLiteral("Upper line"));
        const QPointF lower = origin(QStringLiteral("lower line"));
        QVERIFY(upper.y() > names[0].y() && lower.y() > upper.y() && names[1].y() > lower.y());
        QCOMPARE(upper.x(), names[0].x());
        QCOMPARE(lower.x(), names[0].x());
        QCOMPARE(names[2].x(), names[0].x());
        // Rows of one line are equally tall; the row of two lines is taller by one line.
        const qreal oneRow = names[2].y() - names[1].y();
        QVERIFY(oneRow > 0);
        QCOMPARE(upper.y() - names[0].y(), oneRow);
        QVERIFY(names[1].y() - upper.y() > oneRow);
        // Each name sits on the line of its own row's number.
        for (int row = 0; row < 4; ++row) {
            const QPointF number = origin(QString::number(row + 1), page.texts.indexOf(QStringLiteral("Additional info")));
            const qreal nameY = row == 1 ? upper.y() : names[row == 0 ? 0 : row - 1].y();
            QCOMPARE(number.y(), nameY);
        }
    }

    // The whole log in two streamed passes prints what the list of its events prints.
    void wholeLogPrintsLikeTheList()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("log")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 150; ++i)
            file.write("{\"ISODATE\":\"2024-03-01T10:15:02+03:00\",\"PRIORITY\":\"info\",\"MSG\":{\"sudo\":{\"name_en\":\"Event " + QByteArray::number(i)
                       + "\",\"terminal\":\"t" + QByteArray(i % 9, 'x') + "\"}}}\n");
        file.close();
        LogParser parser(file.fileName());
        AsyncLoader loader(&parser);
        const EventGenerator generator(&loader, parser.count());
        QCOMPARE(generator.count(), 150);
        AbstractLogParser::LoadResult all = parser.load(0, 150);

        EventsPrinter printer;
        RecordingDevice streamed(landscapeA4());
        RecordingDevice listed(landscapeA4());
        QVERIFY(printer.printEvents(streamed, generator, 7, {AuxParId::Terminal}, {}));
        QVERIFY(printer.printEvents(listed, all.events, {AuxParId::Terminal}, {}));
        qDeleteAll(all.events);
        QVERIFY(streamed.pages.size() > 1);
        QCOMPARE(streamed.pages.size(), listed.pages.size());
        for (int p = 0; p < streamed.pages.size(); ++p) {
            QStringList a = streamed.pages[p].texts;
            QStringList b = listed.pages[p].texts;
            if (p == 0) { // the time of printing may differ by a second
                a.removeAt(1);
                b.removeAt(1);
            }
            QCOMPARE(a, b);
        }
    }

    void pdfPrinterMakesOnePage()
    {
        QTemporaryDir dir;
        EventsPrinter printer;
        QCOMPARE(printer.printer()->pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(printer.printer()->pageLayout().pageSize().id(), QPageSize::A4);
        printer.printer()->setOutputFormat(QPrinter::PdfFormat);
        printer.printer()->setOutputFileName(dir.filePath(QStringLiteral("one.pdf")));
        const auto one = makeEvent(QByteArray());
        QVERIFY(printer.printEvents({one.get()}, {}, {}));
        QFile pdf(dir.filePath(QStringLiteral("one.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(bytes.count("/Type /Page\n"), 1);
    }

    // Row numbers and dates of a PDF are put together from the glyphs of character pairs
    // where the font allows, dates are measured so, and titles laid out once: the pages
    // show what drawing every text through drawText shows, glyph by glyph, in columns as
    // wide.
    void pdfOfComposedGlyphsLikeShapedText()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("log")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Dates of every digit, the widest (with a time zone offset) last.
        QDateTime when(QDate(2024, 11, 1), QTime(1, 11, 11), Qt::UTC);
        for (int i = 0; i < 1200; ++i) {
            if (i == 1000)
                when = when.toOffsetFromUtc(3 * 3600);
            file.write(journalLine(i, "\"terminal\":\"t" + QByteArray::number(i * 7919 % 1000) + "\"", "info", "sudo", when));
            when = when.addSecs(3917 + i * 61);
        }
        file.close();
        LogParser parser(file.fileName());
        AsyncLoader loader(&parser);
        const EventGenerator generator(&loader, parser.count());
        QCOMPARE(generator.count(), 1200);

        QList<QByteArray> objects[2];
        for (const bool reference : {false, true}) {
            EventDecoder::setReferenceOnly(reference);
            EventsPrinter printer;
            printer.printer()->setOutputFormat(QPrinter::PdfFormat);
            const QString name = dir.filePath(reference ? QStringLiteral("shaped.pdf") : QStringLiteral("composed.pdf"));
            printer.printer()->setOutputFileName(name);
            const bool printed = printer.printEvents(generator, 100, {AuxParId::Terminal}, {});
            EventDecoder::setReferenceOnly(false);
            QVERIFY(printed);
            QFile pdf(name);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            objects[reference] = pdfTextObjects(pdf.readAll());
        }
        // Six texts a row and the titles of the pages.
        QVERIFY(objects[1].size() > 1200 * 5);
        QCOMPARE(objects[0], objects[1]);
    }

    void printerDialog()
    {
        PrinterDialog dialog;
        qRegisterMetaType<PrinterDialog::PrintFilter>();
        QSignalSpy spy(&dialog, &PrinterDialog::printEvents);
        auto *current = dialog.findChild<QRadioButton *>(QStringLiteral("printCurrentPageButton"));
        auto *selected = dialog.findChild<QRadioButton *>(QStringLiteral("printSelectedButton"));
        auto *all = dialog.findChild<QRadioButton *>(QStringLiteral("printAllButton"));
        auto *print = dialog.findChild<QPushButton *>(QStringLiteral("printButton"));
        QVERIFY(current && selected && all && print);
        QVERIFY(current->isChecked());

        dialog.setFilter(2);
        dialog.show();
        print->click();
        QVERIFY(!dialog.isVisible());
        dialog.setFilter(7);
        print->click();
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[0][0].value<PrinterDialog::PrintFilter>(), PrinterDialog::PrintSelected);
        QCOMPARE(spy[1][0].value<PrinterDialog::PrintFilter>(), PrinterDialog::PrintCurrentPage);

        // Choosing all messages warns every time; the choice stays.
        dialog.show();
        int warnings = 0;
        for (int i = 0; i < 2; ++i) {
            QTimer::singleShot(0, [&warnings] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (box && box->windowTitle() == QLatin1String("Printing all messages")) {
                    ++warnings;
                    box->button(QMessageBox::Ok)->click();
                }
            });
            QTest::mouseClick(all, Qt::LeftButton);
        }
        QCOMPARE(warnings, 2);
        QVERIFY(all->isChecked());
        print->click();
        QCOMPARE(spy.size(), 3);
        QCOMPARE(spy[2][0].value<PrinterDialog::PrintFilter>(), PrinterDialog::PrintAll);
    }
};

QTEST_MAIN(EventsPrinterTest)

#include "eventsprintertest.moc"
