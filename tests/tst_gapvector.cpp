/*
 * Checks GapVector against known results: one test mirrors random appends and erasures in a
 * std::vector and compares the two as it goes, the other erases from both ends and then appends
 * again. The seed is fixed, so a failing run repeats exactly.
 */
#include "common/gapvector.h"

#include <QRandomGenerator>
#include <QString>
#include <QtTest>

#include <vector>

using namespace chiplore;

class TestGapVector : public QObject {
    Q_OBJECT
private slots:
    // Random appends and erasures at random places, checked against a plain
    // vector after every step.
    void matchesAPlainVector()
    {
        QRandomGenerator random(7);
        GapVector<QString> gap;
        std::vector<QString> plain;
        int next = 0;
        for (int step = 0; step < 20000; ++step) {
            // About two steps in three append one value and the others erase up to five, so the
            // vector keeps falling back towards empty.
            const bool grow = plain.empty() || random.bounded(3) != 0;
            if (grow) {
                const QString value = QString::number(next++);
                gap.push_back(value);
                plain.push_back(value);
            } else {
                const std::size_t first = random.bounded(int(plain.size()));
                const std::size_t count =
                    1 + random.bounded(int(std::min<std::size_t>(5, plain.size() - first)));
                gap.erase(first, count);
                plain.erase(plain.begin() + long(first), plain.begin() + long(first + count));
            }
            QCOMPARE(gap.size(), plain.size());
            if (step % 97 == 0 || plain.size() < 8) {
                for (std::size_t i = 0; i < plain.size(); ++i)
                    QCOMPARE(gap[i], plain[i]);
            }
        }
    }

    void shrinkingFromTheFrontAndTheBack()
    {
        GapVector<int> gap;
        for (int i = 0; i < 1000; ++i)
            gap.push_back(i);
        for (int i = 0; i < 400; ++i)
            gap.erase(0, 1);
        for (int i = 0; i < 100; ++i)
            gap.erase(gap.size() - 1, 1);
        QCOMPARE(gap.size(), std::size_t(500));
        // Of 0 to 999, the front loses 400 and the back 100, leaving 400 to 899.
        QCOMPARE(gap[0], 400);
        QCOMPARE(gap[499], 899);
        gap.push_back(-1);
        QCOMPARE(gap[500], -1);
        gap.erase(0, gap.size());
        QVERIFY(gap.empty());
    }
};

QTEST_APPLESS_MAIN(TestGapVector)
#include "tst_gapvector.moc"
