// The base-station window of the console against the virtual site on a private Mosquitto, on
// the real clock: the site's three stations are listed, a relay switched from the window is
// reported back by the simulated station and its lamp follows, and the station's meter
// values fill the grid.

#include <QAction>
#include <QImage>
#include <QListWidget>
#include <QTableView>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "e2e/SimProcess.h"
#include "storage/IniFile.h"
#include "storage/TextCodecs.h"
#include "support/MosquittoBroker.h"
#include "support/SiteFixture.h"
#include "transport/MqttWorker.h"
#include "views/lbs/FormLbs.h"
#include "views/lbs/LbsIndicator.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::MainWindowOptions;
using nocturna::testing::MosquittoBroker;
using nocturna::testing::RunEventsUntil;
using nocturna::testing::SimProcess;
using nocturna::testing::SiteFixture;

namespace {

// How long the test waits for anything before it gives up; not a measure of speed.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr int kSiteStations = 3;
const QColor kLime(0, 255, 0);
const QColor kSilver(192, 192, 192);

QColor Drawn(LbsIndicator* lamp) {
    const QImage image = lamp->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

class StationSiteTest : public QObject {
    Q_OBJECT

  private:
    bool Until(const std::function<bool()>& condition) {
        return RunEventsUntil(condition, kPatience);
    }

    std::unique_ptr<SiteFixture> fixture_;
    std::unique_ptr<TFormMainMQTT> window_;

  private slots:
    void initTestCase() { qputenv("LC_ALL", "C"); }

    void siteStationsAreListedAndTheirRelaysSwitch() {
        if (!MosquittoBroker::Available()) {
            QSKIP("mosquitto is not installed");
        }
        fixture_ = std::make_unique<SiteFixture>();
        QVERIFY(fixture_->Start());
        QVERIFY(fixture_->WriteSettings(
            [](TFastIniFile& store) { store.WriteBool("SETUP", "LbsSubscribe", true); }));
        SimProcess site(fixture_->Root());
        QVERIFY(site.Start({"--broker", fixture_->BrokerAddress(), "--units", "1", "--stations",
                            std::to_string(kSiteStations), "--period", "2"}));

        window_ = std::make_unique<TFormMainMQTT>(MainWindowOptions(fixture_->Data()));
        window_->show();  // connects to the broker
        window_->Menus()->stations->trigger();
        TFormLbs* lbs = window_->StationWindow();
        QVERIFY(lbs != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(lbs));

        // Heard while the window is open: every station is listed two ticks after it came.
        QVERIFY2(Until([lbs] { return lbs->StationList()->count() == kSiteStations; }),
                 site.Output().c_str());
        lbs->StationList()->setCurrentRow(0);
        LORA_BASE_STATION* station = lbs->SelectedStation();
        QVERIFY(station != nullptr);
        QVERIFY2(Until([station] { return station->IsOnLine(); }), site.Output().c_str());

        LbsIndicator* lamp = lbs->RelayIndicator(2);
        QVERIFY(Until([lamp] {
            const QColor shown = Drawn(lamp);
            return shown == kLime || shown == kSilver;
        }));
        const bool wasOn = Drawn(lamp) == kLime;
        QTest::mouseClick(lamp, Qt::LeftButton);
        QVERIFY2(Until([lamp, wasOn] { return Drawn(lamp) == (wasOn ? kSilver : kLime); }),
                 site.Output().c_str());
        QCOMPARE(station->outputs[1].state, !wasOn);
        // And back.
        QTest::mouseClick(lamp, Qt::LeftButton);
        QVERIFY2(Until([lamp, wasOn] { return Drawn(lamp) == (wasOn ? kLime : kSilver); }),
                 site.Output().c_str());

        // The station's first meter: its phase voltages are those of a 230 V supply.
        QVERIFY(Until([lbs] { return lbs->MeterList()->count() > 0; }));
        lbs->MeterList()->setCurrentRow(0);
        QAbstractItemModel* grid = lbs->Grid()->model();
        QVERIFY(Until([grid] { return !grid->index(1, 1).data().toString().isEmpty(); }));
        for (int phase = 1; phase <= 3; ++phase) {
            const double volts =
                ParseDecimal(grid->index(1, phase).data().toString().toStdString());
            QVERIFY2(volts > 180.0 && volts < 260.0,
                     qPrintable(grid->index(1, phase).data().toString()));
        }
        QVERIFY(lbs->MeterStatusText(0).startsWith("S/N: "));

        window_->close();
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(StationSiteTest)
#include "StationSiteTest.moc"
