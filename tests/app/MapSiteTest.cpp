// The map window of the console against the virtual site on a private Mosquitto, on the real
// clock. The site runs as two nocturna-sim processes: a street of five lamps heard by the
// gateway of the first base station only (a site without station controllers), and the
// three base-station controllers with no lamps. So two of the stations are heard by no lamp
// and the first one is, which is what "Обновить состояние БС" tells apart once the
// controllers have gone off line. The map file places the lamps and the stations as
// scripts/demo-map.py does; the lamps' icons go from unknown to on or off as their reports
// arrive and follow the map's switching commands, the links carry the RSSI+SNR of the last
// reception, and an orderly stop of the controllers leaves only the heard station
// available after F5.

#include <QAction>
#include <QMenu>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainWindowOptions.h"
#include "MapTestFixture.h"
#include "app/ConsoleCore.h"
#include "app/MainWindow.h"
#include "device/BusLora.h"
#include "device/DevEui.h"
#include "e2e/SimProcess.h"
#include "map/MapLink.h"
#include "map/PictureChoice.h"
#include "map/scene/MapPictureItem.h"
#include "storage/IniFile.h"
#include "support/BrokerSettings.h"
#include "support/MosquittoBroker.h"
#include "views/map/MapWindow.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::MainWindowOptions;
using nocturna::testing::MapTestFixture;
using nocturna::testing::MosquittoBroker;
using nocturna::testing::SimProcess;
using nocturna::testing::WriteBrokerAddress;

namespace {

// How long the test waits for anything before it gives up; not a measure of speed.
constexpr int kPatienceMs = 30000;
constexpr int kLamps = 5;
constexpr int kStations = 3;
// The site's lamps: serials from 1001 behind the OUI bytes 01 02 03 00.
constexpr std::uint32_t kFirstSerial = 1001;
// The site's stations: 00800000A00003E9 onwards; the first one's gateway hears the street.
const std::vector<std::string> kStationIds{"00800000A00003E9", "00800000A00003EA",
                                           "00800000A00003EB"};
const std::string kSitePeriod = "2";
// The lamps the map switches on.
const std::vector<int> kSwitchedOn{1, 3};
// A point of the map's background, clear of every icon and link label.
constexpr MapPoint kBackground{16, 150};

std::string LampEui(int lamp) {
    char text[17];
    std::snprintf(text, sizeof text, "01020300%08x", kFirstSerial + static_cast<unsigned>(lamp));
    return text;
}

bool SwitchedOn(int lamp) {
    return std::find(kSwitchedOn.begin(), kSwitchedOn.end(), lamp) != kSwitchedOn.end();
}

// What the label of a link reads for one reception, RSSI+SNR: the sum cut toward zero.
std::string RssiSnrLabel(const Reception& reception) {
    const double sum = reception.rssi + reception.snr;
    return std::to_string(static_cast<long>(std::trunc(sum)));
}

}  // namespace

class MapSiteTest : public QObject, public MapTestFixture {
    Q_OBJECT

  private:
    MAP_OBJECT* Lamp(int lamp) { return Map().Objects().FindUnit(DevEuiFromText(LampEui(lamp))); }
    BS_OBJECT* Station(int index) {
        return Map().Objects().FindStation(kStationIds[static_cast<std::size_t>(index)]);
    }
    static BuiltinPicture Shown(const BS_OBJECT& station) {
        return static_cast<const MapPictureItem&>(*station.icon).Shown().builtin;
    }
    bool AllLampsShow(const std::function<BuiltinPicture(int)>& expected) {
        for (int lamp = 0; lamp < kLamps; ++lamp) {
            if (MapTestFixture::Shown(*Lamp(lamp)) != expected(lamp)) {
                return false;
            }
        }
        return true;
    }
    bool AllStationsShow(BuiltinPicture expected) {
        for (int i = 0; i < kStations; ++i) {
            if (Shown(*Station(i)) != expected) {
                return false;
            }
        }
        return true;
    }

    // What a lamp's icon shows for the dimming level the console last received from it.
    BuiltinPicture ByReport(int lamp) {
        const BUS_LORA* record = window_->Core()->registry.FindByDevEUI(Lamp(lamp)->devEui);
        if (record == nullptr || !record->dimming.received) {
            return BuiltinPicture::BusUnknown;
        }
        return record->dimming.value != 0 ? BuiltinPicture::BusOn : BuiltinPicture::BusOff;
    }

    // Shift+click selects the lamps, the unit popup's item makes a control job for each,
    // and a press on the background clears the selection so the icons show the lamps again.
    void SwitchFromPopup(const std::vector<int>& lamps, QAction* item) {
        for (int lamp : lamps) {
            QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, Inside(*Lamp(lamp)));
        }
        const std::size_t jobsBefore = window_->Core()->jobs.Count();
        RightClick(Inside(*Lamp(lamps.back())));
        item->trigger();
        Map().unitMenu->close();
        QCOMPARE(window_->Core()->jobs.Count(), jobsBefore + lamps.size());
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, ViewPoint(kBackground));
    }

    // Lamps in a row along the top, stations well below them, so each link is long enough
    // for its label to be drawn.
    void WriteSiteMap(const std::filesystem::path& path) {
        TFastIniFile file(path);
        file.WriteString("SETUP", "Name", "Участок");
        for (int lamp = 0; lamp < kLamps; ++lamp) {
            const std::string section = "OBJ" + std::to_string(lamp);
            file.WriteString(section, "EUI", LampEui(lamp));
            file.WriteInteger(section, "X", 40 + 70 * lamp);
            file.WriteInteger(section, "Y", 40);
        }
        for (int i = 0; i < kStations; ++i) {
            const std::string section = "BS" + std::to_string(i);
            file.WriteString(section, "ID", kStationIds[static_cast<std::size_t>(i)]);
            file.WriteInteger(section, "X", 60 + 140 * i);
            file.WriteInteger(section, "Y", 240);
        }
        QVERIFY(file.Save());
    }

    // Each lamp has one link, to the station whose gateway hears the street, and its label
    // reads the RSSI+SNR of the lamp's last reception as the registry holds it.
    void CheckLinks() {
        for (int lamp = 0; lamp < kLamps; ++lamp) {
            MAP_OBJECT& unit = *Lamp(lamp);
            QCOMPARE(unit.links.Count(), std::size_t{1});
            const TMapLink& link = *unit.links.Item(0);
            QCOMPARE(link.From(), unit.icon.get());
            QCOMPARE(link.To(), Station(0)->icon.get());
            const BUS_LORA* record = window_->Core()->registry.FindByDevEUI(unit.devEui);
            QVERIFY(record != nullptr);
            QCOMPARE(record->receptionCount, 1);
            const Reception& last = record->receptions[0];
            QCOMPARE(QString::fromStdString(GatewayText(last.gateway)),
                     QString::fromStdString(kStationIds[0]));
            const LinkPaint drawn = link.Paint();
            QVERIFY(drawn.label);
            QCOMPARE(QString::fromStdString(drawn.text),
                     QString::fromStdString(RssiSnrLabel(last)));
        }
    }

    std::string SiteOutput() const {
        return (street_ ? street_->Output() + street_->Errors() : std::string()) +
               (controllers_ ? controllers_->Output() + controllers_->Errors() : std::string());
    }

    std::unique_ptr<MosquittoBroker> broker_;
    std::unique_ptr<SimProcess> street_;
    std::unique_ptr<SimProcess> controllers_;

  private slots:
    void initTestCase() { qputenv("LC_ALL", "C"); }
    void init() { SetUp(); }
    void cleanup() {
        TearDown();
        street_.reset();
        controllers_.reset();
        broker_.reset();
    }

    void lampsStationsAndLinksFollowTheSite() {
        if (!MosquittoBroker::Available()) {
            QSKIP("mosquitto is not installed");
        }
        broker_ = std::make_unique<MosquittoBroker>(Dir() / "broker");
        QVERIFY(broker_->Start());
        const std::filesystem::path map = Dir() / "site.map";
        WriteSiteMap(map);
        Preset([&](TFastIniFile& store) {
            WriteBrokerAddress(store, broker_->Port());
            store.WriteString("SETUP", "ApplicationID", "1");
            store.WriteBool("SETUP", "SyncTime", false);
            store.WriteBool("SETUP", "LbsSubscribe", true);
            store.WriteString("SETUP", "Map", map.string());
        });

        // The console on the real clock, connected before the site starts.
        window_ = std::make_unique<TFormMainMQTT>(MainWindowOptions(Dir()));
        window_->show();
        OpenMapFromMenu();
        QCOMPARE(Map().Objects().Units().Count(), std::size_t{kLamps});
        QCOMPARE(Map().Objects().Stations().Count(), std::size_t{kStations});
        // Nothing heard yet: every lamp and station unknown.
        QVERIFY(AllLampsShow([](int) { return BuiltinPicture::BusUnknown; }));
        QVERIFY(AllStationsShow(BuiltinPicture::BsUnknown));

        const std::string broker = "127.0.0.1:" + std::to_string(broker_->Port());
        std::filesystem::create_directories(Dir() / "street");
        std::filesystem::create_directories(Dir() / "controllers");
        street_ = std::make_unique<SimProcess>(Dir() / "street");
        controllers_ = std::make_unique<SimProcess>(Dir() / "controllers");
        QVERIFY(street_->Start({"--broker", broker, "--units", std::to_string(kLamps), "--stations",
                                "0", "--period", kSitePeriod}));
        QVERIFY(controllers_->Start({"--broker", broker, "--units", "0", "--stations",
                                     std::to_string(kStations), "--period", kSitePeriod}));

        // Once heard, each lamp shows on or off by the dimming level it reported: the site's
        // lamps start in schedule mode, lit or dark by the hour. Every controller reports its
        // station on line.
        QTRY_VERIFY2_WITH_TIMEOUT(AllLampsShow([this](int lamp) { return ByReport(lamp); }),
                                  SiteOutput().c_str(), kPatienceMs);
        QTRY_VERIFY2_WITH_TIMEOUT(AllStationsShow(BuiltinPicture::BsOk), SiteOutput().c_str(),
                                  kPatienceMs);
        for (const std::string& id : kStationIds) {
            QVERIFY(window_->Core()->stations.IsOnLine(id));
        }

        // Every lamp switched off from the map's popup, then two of them switched on.
        SwitchFromPopup({0, 1, 2, 3, 4}, Map().switchOffItem);
        QTRY_VERIFY2_WITH_TIMEOUT(AllLampsShow([](int) { return BuiltinPicture::BusOff; }),
                                  SiteOutput().c_str(), kPatienceMs);
        SwitchFromPopup(kSwitchedOn, Map().switchOnItem);
        QTRY_VERIFY2_WITH_TIMEOUT(AllLampsShow([](int lamp) {
                                      return SwitchedOn(lamp) ? BuiltinPicture::BusOn
                                                              : BuiltinPicture::BusOff;
                                  }),
                                  SiteOutput().c_str(), kPatienceMs);
        for (int lamp = 0; lamp < kLamps; ++lamp) {
            const BUS_LORA* record = window_->Core()->registry.FindByDevEUI(Lamp(lamp)->devEui);
            QVERIFY(record != nullptr);
            QCOMPARE(int(record->dimming.value), SwitchedOn(lamp) ? 255 : 0);
        }

        // "Показать связи": one link per lamp, to the station whose gateway hears the street,
        // labelled with the RSSI+SNR of the lamp's last reception.
        RightClick(ViewPoint(kBackground));
        Pick(Map().areaMenu, Map().showLinksItem);
        QVERIFY(Map().showLinksItem->isChecked());
        QCOMPARE(Map().Objects().LinkCount(), std::size_t{kLamps});
        CheckLinks();
        if (QTest::currentTestFailed()) {
            return;
        }
        // The labels follow the next reports.
        const std::uint32_t packets =
            window_->Core()->registry.FindByDevEUI(Lamp(0)->devEui)->packetCount;
        QTRY_VERIFY_WITH_TIMEOUT(
            window_->Core()->registry.FindByDevEUI(Lamp(0)->devEui)->packetCount > packets,
            kPatienceMs);
        CheckLinks();
        if (QTest::currentTestFailed()) {
            return;
        }

        // The street stops first, then the controllers: on their orderly stop they report
        // every station off line, and the map shows each unavailable at once.
        const std::optional<int> streetEnd = street_->Stop();
        const std::optional<int> controllersEnd = controllers_->Stop();
        QVERIFY(streetEnd.has_value() && controllersEnd.has_value());
        QCOMPARE(*streetEnd, 0);
        QCOMPARE(*controllersEnd, 0);
        QTRY_VERIFY2_WITH_TIMEOUT(AllStationsShow(BuiltinPicture::BsUnknown), SiteOutput().c_str(),
                                  kPatienceMs);
        for (const std::string& id : kStationIds) {
            QVERIFY(!window_->Core()->stations.IsOnLine(id));
        }

        // "Обновить состояние БС" from the map's popup: a station still named by the lamps'
        // last receptions counts as available; the two no lamp is heard by stay unavailable.
        RightClick(ViewPoint(kBackground));
        Pick(Map().areaMenu, Map().refreshStationsItem);
        QCOMPARE(Shown(*Station(0)), BuiltinPicture::BsOk);
        QCOMPARE(Station(0)->state, kStationAvailable);
        for (int i = 1; i < kStations; ++i) {
            QCOMPARE(Shown(*Station(i)), BuiltinPicture::BsUnknown);
            QCOMPARE(Station(i)->state, kStationUnavailable);
        }
        // The lamps keep what they last reported.
        QVERIFY(AllLampsShow([](int lamp) {
            return SwitchedOn(lamp) ? BuiltinPicture::BusOn : BuiltinPicture::BusOff;
        }));
    }
};

QTEST_MAIN(MapSiteTest)
#include "MapSiteTest.moc"
