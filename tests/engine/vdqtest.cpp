// The category mask texts of the access-control stand-in: every bit a mask can hold, the
// highest one included. Run under the undefined-behaviour sanitizer (with halting on
// error) it also keeps the bit loop free of shifts into the sign bit.

#include "vdq.h"

#include <QtTest>

#include <cstdlib>

namespace
{
QByteArray categories(long long mask)
{
    char *text = vdq_cat_get_text(mask, nullptr);
    const QByteArray result = text ? QByteArray(text) : QByteArray("(null)");
    std::free(text);
    return result;
}
}

class VdqTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void categoryMasks_data()
    {
        QTest::addColumn<qlonglong>("mask");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("none") << 0LL << QByteArray("0x0");
        QTest::newRow("lowest") << 1LL << QByteArray("0");
        QTest::newRow("some") << 0x15LL << QByteArray("0,2,4");
        QTest::newRow("highest") << (1LL << 62) << QByteArray("62");
        QTest::newRow("lowest and highest") << ((1LL << 62) | 1) << QByteArray("0,62");
        QTest::newRow("negative") << -1LL << QByteArray("(null)");
    }

    void categoryMasks()
    {
        QFETCH(qlonglong, mask);
        QFETCH(QByteArray, text);
        QCOMPARE(categories(mask), text);
    }

    void everyBit()
    {
        const long long all = 0x7fffffffffffffffLL;
        const QList<QByteArray> bits = categories(all).split(',');
        QCOMPARE(bits.size(), 63);
        for (int bit = 0; bit < 63; ++bit) {
            QCOMPARE(bits.at(bit), QByteArray::number(bit));
        }
    }
};

QTEST_GUILESS_MAIN(VdqTest)

#include "vdqtest.moc"
