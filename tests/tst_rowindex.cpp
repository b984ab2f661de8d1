#include "common/compacttext.h"
#include "common/filesystem.h"
#include "rename/renamerows.h"
#include "rename/rowindex.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

using namespace chiplore;

// The index of the rows by path must agree with the rows after every
// change: a path it misses lets the same file in twice, a path it keeps
// refuses a file that is no longer listed.
class TestRowIndex : public QObject {
    Q_OBJECT

private slots:
    // Hashes from a handful of values at the two ends of the table, so
    // that runs are long and wrap around to its start: every
    // entry stays findable while entries before it in its run go, and a
    // removed one is never found.
    void crowdedRunsSurviveRemovalsAndMoves()
    {
        QRandomGenerator random(11);
        RowIndex index;
        std::multimap<quint32, std::size_t> model;  // hash -> slot
        std::size_t nextSlot = 0;
        const quint32 hashes[] = {0xffffffffu, 0xfffffff0u, 0xf0000000u, 15, 7, 1u << 31};
        auto found = [&](quint32 hash, std::size_t slot) {
            return index.Find(hash, [slot](std::size_t s) { return s == slot; });
        };
        for (int step = 0; step < 4000; ++step) {
            const int what = model.empty() ? 0 : random.bounded(4);
            if (what <= 1) {
                const quint32 hash = hashes[random.bounded(int(std::size(hashes)))];
                const std::size_t slot = nextSlot++;
                index.Insert(hash, slot);
                model.emplace(hash, slot);
            } else {
                auto it = model.begin();
                std::advance(it, random.bounded(int(model.size())));
                const quint32 hash = it->first;
                const std::size_t slot = it->second;
                if (what == 2) {
                    QVERIFY(index.Remove(hash, slot));
                    QVERIFY(!found(hash, slot));
                    QVERIFY(!index.Remove(hash, slot));
                    model.erase(it);
                } else {
                    const std::size_t to = nextSlot++;
                    QVERIFY(index.Move(hash, slot, to));
                    QVERIFY(!found(hash, slot));
                    it->second = to;
                }
            }
            QCOMPARE(index.size(), model.size());
            for (const auto& [hash, slot] : model)
                QVERIFY(found(hash, slot));
        }
    }

    // The rows change as a list's do (adds, removals anywhere, a refresh
    // closing up over rows that went, a new order) and the index answers
    // for every path ever listed, as a plain list of the rows does.
    void listedPathsFollowEveryChangeOfTheRows()
    {
        QRandomGenerator random(5);
        RenameRows rows(RealFileSystem());
        rows.StopPlanning();  // no disk: only the rows and their index
        std::vector<QByteArray> model;
        std::vector<QByteArray> everListed;
        int next = 0;
        auto check = [&] {
            QCOMPARE(rows.size(), model.size());
            const std::set<QByteArray> listed(model.begin(), model.end());
            for (std::size_t i = 0; i < model.size(); ++i)
                QCOMPARE(rows[i].path, model[i]);
            for (const QByteArray& path : everListed)
                QCOMPARE(rows.Contains(path), listed.count(path) == 1);
        };
        for (int step = 0; step < 1500; ++step) {
            const int what = model.empty() ? 0 : random.bounded(10);
            if (what <= 3) {
                // A run of new rows, some of them paths listed before.
                const int count = 1 + random.bounded(40);
                rows.ReserveFor(std::size_t(count));
                for (int k = 0; k < count; ++k) {
                    QByteArray path;
                    if (!everListed.empty() && random.bounded(4) == 0)
                        path = everListed[random.bounded(int(everListed.size()))];
                    else {
                        path = "/music/f" + QByteArray::number(next % 7) + "/"
                               + QByteArray::number(next) + ".nsf";
                        ++next;
                    }
                    if (rows.Contains(path))
                        continue;
                    rows.Append(path, CompactText(QStringLiteral("x.nsf")), 0);
                    model.push_back(path);
                    everListed.push_back(path);
                }
            } else if (what <= 6) {
                // Rows removed at the front, the back or in between.
                const std::size_t first = random.bounded(int(model.size()));
                const std::size_t count =
                    1 + random.bounded(int(std::min<std::size_t>(30, model.size() - first)));
                rows.Erase(first, count);
                model.erase(model.begin() + long(first), model.begin() + long(first + count));
            } else if (what <= 8) {
                // A refresh from a row on: the rows that still read move down
                // over those that went, which are erased at the end.
                std::size_t kept = random.bounded(int(model.size()));
                const std::size_t start = kept;
                for (std::size_t i = start; i < model.size(); ++i) {
                    if (random.bounded(3) == 0)
                        continue;  // gone
                    if (kept != i) {
                        rows.MoveDown(i, kept);
                        model[kept] = model[i];
                    }
                    ++kept;
                }
                rows.Erase(kept, model.size() - kept);
                model.erase(model.begin() + long(kept), model.end());
            } else {
                std::vector<int> order(model.size());
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(step)));
                rows.Permute(order);
                std::vector<QByteArray> sorted;
                for (int from : order)
                    sorted.push_back(model[std::size_t(from)]);
                model = std::move(sorted);
            }
            check();
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_APPLESS_MAIN(TestRowIndex)
#include "tst_rowindex.moc"
