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
        std::mt19937 rng(5);
        std::vector<qint64> plain;
        PackedOffsets packed;
        qint64 at = 0;
        for (int i = 0; i < 3000; ++i) {
            // Now and then a gap of gigabytes: the entry is kept whole.
            at += i % 700 == 699 ? (qint64(5) << 30) : qint64(1 + rng() % 500);
            plain.push_back(at);
        }
        packed.insert(packed.end(), plain.begin(), plain.end());
        QCOMPARE(packed.size(), plain.size());
        QVERIFY(std::equal(packed.begin(), packed.end(), plain.begin(), plain.end()));
        for (const qint64 value : {qint64(0), plain[0], plain[255] + 1, plain[256], plain[699], plain.back(), plain.back() + 1}) {
            QCOMPARE(std::lower_bound(packed.begin(), packed.end(), value) - packed.begin(),
                     std::lower_bound(plain.begin(), plain.end(), value) - plain.begin());
        }

        // Taken back across a block's start and a far entry, then grown again.
        for (int i = 0; i < 350; ++i) {
            packed.pop_back();
            plain.pop_back();
        }
        QCOMPARE(packed.back(), plain.back());
        packed.push_back(plain.back() + 10);
        plain.push_back(plain.back() + 10);
        QVERIFY(std::equal(packed.begin(), packed.end(), plain.begin(), plain.end()));

        // The first entries leave: the rest reads the same.
        const auto cut = std::lower_bound(packed.begin(), packed.end(), plain[1000]);
        packed.erase(packed.begin(), cut);
        plain.erase(plain.begin(), plain.begin() + 1000);
        QVERIFY(std::equal(packed.begin(), packed.end(), plain.begin(), plain.end()));
        packed.clear();
        QVERIFY(packed.empty());
    }
};

QTEST_GUILESS_MAIN(PackedOffsetsTest)
#include "packedoffsetstest.moc"
