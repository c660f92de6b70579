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
#include <thread>

#include "app/ConsoleCore.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/lbs/FormLbs.h"
#include "app/lbs/LbsIndicator.h"
#include "e2e/SimProcess.h"
#include "storage/IniFile.h"
#include "storage/TextCodecs.h"
#include "support/MosquittoBroker.h"
#include "support/TempDir.h"
#include "transport/MqttWorker.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::MosquittoBroker;
using nocturna::testing::SimProcess;
using nocturna::testing::TempDir;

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
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TFormMainMQTT> window_;

  private slots:
    void initTestCase() { qputenv("LC_ALL", "C"); }

    void siteStationsAreListedAndTheirRelaysSwitch() {
        if (!MosquittoBroker::Available()) {
            QSKIP("mosquitto is not installed");
        }
        dir_ = std::make_unique<TempDir>();
        const std::filesystem::path data = dir_->Path() / "data";
        std::filesystem::create_directories(data);
        MosquittoBroker broker(dir_->Path() / "broker");
        QVERIFY(broker.Start());
        {
            TFastIniFile store(data / "Kandela.ini");
            store.WriteString("SETUP", "Server", "127.0.0.1");
            store.WriteString("SETUP", "Port", std::to_string(broker.Port()));
            store.WriteString("SETUP", "ApplicationID", "1");
            store.WriteBool("SETUP", "SyncTime", false);
            store.WriteBool("SETUP", "LbsSubscribe", true);
            QVERIFY(store.Save());
        }
        SimProcess site(dir_->Path());
        QVERIFY(site.Start({"--broker", "127.0.0.1:" + std::to_string(broker.Port()), "--units",
                            "1", "--stations", std::to_string(kSiteStations), "--period", "2"}));

        TFormMainMQTT::Options options;
        options.dataDir = data;
        options.profileFile = data / "lim.ini";
        options.keyFile = data / "secret.key";
        window_ = std::make_unique<TFormMainMQTT>(std::move(options));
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
