// `nocturna --export-history FROM TO [--unit N]...` end to end: the program writes the CSV of
// a real history file to its standard output without a window, and says why when it cannot.

#include <QProcess>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "history/sqlite/SqliteHistory.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

using namespace nocturna;
using nocturna::testing::TempDir;

namespace {

// 2026-12-17 00:00:00 UTC.
constexpr HistoryTimeMs kDay0 = 1'797'465'600'000;
constexpr HistoryTimeMs kHour = 3'600'000;

HistoryId UnitId(std::uint32_t serial) {
    return {0x70,
            0xB3,
            0xD5,
            0x7E,
            0,
            0,
            static_cast<std::uint8_t>(serial >> 8),
            static_cast<std::uint8_t>(serial)};
}

struct Run {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run Export(const std::filesystem::path& data, const QStringList& more) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");  // the decimal point
    process.setProcessEnvironment(environment);
    process.start(NOCTURNA_BINARY,
                  QStringList{"--data-dir", QString::fromStdString(data.string())} + more);
    process.waitForFinished(60000);
    return Run{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

}  // namespace

class HistoryExportTest : public QObject {
    Q_OBJECT

  private slots:
    void writesThePeriodOfTheNamedUnits() {
        TempDir dir;
        {
            ManualClock clock;
            SqliteHistory store(dir / "History.sqlite", clock);
            for (int hour = -24; hour < 48; ++hour) {
                for (std::uint32_t serial : {1001U, 1002U}) {
                    UplinkRow row;
                    row.time = kDay0 + hour * kHour;
                    row.devEui = UnitId(serial);
                    row.power = 12.5;
                    store.Add(row);
                }
            }
            store.Flush();
        }
        const Run run = Export(
            dir.Path(), {"--export-history", "2026-12-17", "2026-12-17T06:00", "--unit", "1002"});
        QCOMPARE(run.code, 0);
        QVERIFY(run.out.startsWith("\xEF\xBB\xBF"));
        const QList<QByteArray> lines = run.out.mid(3).split('\n');
        // The header, six hours of rows, and nothing after the last line's end.
        QCOMPARE(lines.size(), 1 + 6 + 1);
        QVERIFY(lines[0].startsWith("Время (UTC);"));
        QVERIFY2(lines[1].startsWith("2026-12-17T00:00:00Z;70b3d57e000003ea;1002;"), lines[1]);
        QVERIFY2(lines[1].contains(";12.5;"), lines[1]);
        QVERIFY(lines[6].startsWith("2026-12-17T05:00:00Z;"));
        QVERIFY(lines[7].isEmpty());

        // Both units when none is named.
        const Run all = Export(dir.Path(), {"--export-history", "2026-12-17", "2026-12-17T06:00"});
        QCOMPARE(all.code, 0);
        QCOMPARE(all.out.count('\n'), 1 + 12);

        // A unit the history does not know: said, and the header alone.
        const Run unknown =
            Export(dir.Path(), {"--export-history", "2026-12-17", "2026-12-18", "--unit", "77"});
        QCOMPARE(unknown.code, 0);
        QCOMPARE(unknown.out.count('\n'), 1);
        QVERIFY2(unknown.err.contains("77"), unknown.err);
    }

    void saysWhyWhenItCannot() {
        TempDir dir;
        // No history: nothing is made.
        const Run none = Export(dir.Path(), {"--export-history", "2026-12-17", "2026-12-18"});
        QCOMPARE(none.code, 1);
        QVERIFY2(none.err.contains("History.sqlite"), none.err);
        QVERIFY(!std::filesystem::exists(dir / "History.sqlite"));
        // A period backwards or not a date.
        QCOMPARE(Export(dir.Path(), {"--export-history", "2026-12-18", "2026-12-17"}).code, 2);
        QCOMPARE(Export(dir.Path(), {"--export-history", "yesterday", "2026-12-17"}).code, 2);
        QCOMPARE(Export(dir.Path(), {"--export-history", "2026-12-17"}).code, 2);
        QCOMPARE(Export(dir.Path(), {"--unit", "5"}).code, 2);
    }
};

QTEST_GUILESS_MAIN(HistoryExportTest)
#include "HistoryExportTest.moc"
