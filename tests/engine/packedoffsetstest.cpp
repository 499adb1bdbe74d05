/*
 * Checks PackedOffsets against a std::vector that holds the same ascending offsets, so every read,
 * search and edit must agree with the plain container. It then checks ChunkedArray on its own,
 * reading a range as contiguous runs and then resizing, erasing a prefix and copying through
 * iterators.
 */
#include "PackedOffsets.h"

#include <QtTest>

#include <algorithm>
#include <random>

// The packed index against a plain vector of the same entries.
class PackedOffsetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsLikeAVector()
    {
        // Fixed seed, so every run builds the same offsets; steps of 1 to 500 keep the values
        // strictly increasing.
        std::mt19937 rng(5);
        std::vector<qint64> plain;
        PackedOffsets packed;
        qint64 at = 0;
        // Past the first chunks of distances.
        for (int i = 0; i < 150000; ++i) {
            // Now and then a gap of gigabytes: the entry is kept whole.
            at += i % 70000 == 699 ? (qint64(5) << 30) : qint64(1 + rng() % 500);
            plain.push_back(at);
        }
        // Three entries (i = 699, 70699 and 140699) follow a 5 GiB jump, and the rest follow small
        // steps.
        packed.insert(packed.end(), plain.begin(), plain.end());
        QCOMPARE(packed.size(), plain.size());
        QVERIFY(std::equal(packed.begin(), packed.end(), plain.begin(), plain.end()));
        // Probes cover a value below every entry and a value between or on neighbouring entries.
        // They also cover the entry after the first far jump and a value past the end, where both
        // searches must return size().
        for (const qint64 value : {qint64(0), plain[0], plain[255] + 1, plain[256], plain[699], plain.back(), plain.back() + 1}) {
            QCOMPARE(std::lower_bound(packed.begin(), packed.end(), value) - packed.begin(),
                     std::lower_bound(plain.begin(), plain.end(), value) - plain.begin());
        }

        // Taken back across a block's start and a far entry, then grown again.
        for (int i = 0; i < 150000 - 65536 - 10; ++i) {
            // 150000 − 65536 − 10 = 84454 pops leave 65546 entries, removing the far entries at
            // 70699 and 140699.
            packed.pop_back();
            plain.pop_back();
        }
        QCOMPARE(packed.back(), plain.back());
        packed.push_back(plain.back() + 10);
        plain.push_back(plain.back() + 10);
        QVERIFY(std::equal(packed.begin(), packed.end(), plain.begin(), plain.end()));

        // The first entries leave: the rest reads the same.
        const auto cut = std::lower_bound(packed.begin(), packed.end(), plain[1000]);
        // Values are strictly increasing, so lower_bound of plain[1000] lands on index 1000,
        // matching the plain erase of exactly 1000 entries.
        packed.erase(packed.begin(), cut);
        plain.erase(plain.begin(), plain.begin() + 1000);
        QVERIFY(std::equal(packed.begin(), packed.end(), plain.begin(), plain.end()));
        packed.clear();
        QVERIFY(packed.empty());
    }

    void chunksReadAsRuns()
    {
        ChunkedArray<quint32> array;
        const size_t size = 2 * ChunkedArray<quint32>::ChunkSize + 17;
        for (size_t i = 0; i < size; ++i) {
            array.push_back(quint32(i));
        }
        quint64 sum = 0;
        size_t runs = 0;
        // The range from index 5 to size spans three chunks, so the callback is expected to run
        // three times, once per contiguous run.
        array.forRuns(5, size, [&](const quint32 *begin, const quint32 *end) {
            ++runs;
            for (const quint32 *at = begin; at != end; ++at) {
                sum += *at;
            }
        });
        QCOMPARE(runs, size_t(3));
        // The sum of 0..size−1 is size·(size−1)/2, minus 0+1+2+3+4 = 10 for the five values
        // skipped before index 5.
        QCOMPARE(sum, quint64(size) * (size - 1) / 2 - 10);
        array.resize(70000);
        array.erase(array.begin(), array.begin() + 1000);
        QCOMPARE(array.size(), size_t(69000));
        // After dropping the first 1000, index 0 holds the value pushed at 1000; back() being
        // 69999 means the resize kept the first 70000 pushed values.
        QCOMPARE(array[0], quint32(1000));
        QCOMPARE(array.back(), quint32(69999));
        // Iterators offset past 65000 still read across chunks: 69000 − 65000 = 4000 values, the
        // first being 1000 + 65000 = 66000.
        const std::vector<quint32> copied(array.begin() + 65000, array.end());
        QCOMPARE(copied.size(), size_t(4000));
        QCOMPARE(copied.front(), quint32(66000));
    }
};

QTEST_GUILESS_MAIN(PackedOffsetsTest)
#include "packedoffsetstest.moc"
