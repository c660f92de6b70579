// The console's main window with its packet views against the virtual site on a private
// Mosquitto, on the real clock: the joins the site publishes at its start appear in the
// join window and in "join.csv", its uplinks in the radio-packets window, and a set-time
// command sent from the detail panel appears in the sent-packets window as a "SEND" row
// followed by the site's "ACK: TRUE".

#include <QAction>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/AppTestSupport.h"
#include "app/DetailPanel.h"
#include "app/DevicePanel.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "app/PacketWindows.h"
#include "device/Commands.h"
#include "device/DevEui.h"
#include "e2e/SimProcess.h"
#include "storage/IniFile.h"
#include "support/MosquittoBroker.h"
#include "support/SiteFixture.h"
#include "transport/MqttClient.h"
#include "views/JoinMessagesWindow.h"
#include "views/JoinModel.h"
#include "views/PacketModels.h"
#include "views/RadioPacketsWindow.h"
#include "views/SentPacketsWindow.h"
#include "views/rows/JoinRows.h"

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::testing::MainWindowOptions;
using nocturna::testing::MosquittoBroker;
using nocturna::testing::ReadBytes;
using nocturna::testing::RunEventsUntil;
using nocturna::testing::SimProcess;
using nocturna::testing::SiteFixture;

namespace {

// How long the test waits for anything before it gives up; not a measure of speed.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr std::uint32_t kSiteUnits = 3;
constexpr std::uint32_t kFirstSerial = 2001;
constexpr std::uint32_t kProbeSerial = 999999;

std::string DevEuiTextOf(std::uint32_t serial) {
    return DevEuiText(DevEuiFromParts({1, 2, 3, 0}, serial));
}

}  // namespace

class PacketsSiteTest : public QObject {
    Q_OBJECT

  private:
    // Runs the event loop (the console and its windows) until the condition holds.
    bool Until(const std::function<bool()>& condition) {
        return RunEventsUntil(condition, kPatience, [this] {
            if (connected_) {
                client_.Process(*message_);
            }
        });
    }

    bool ConnectClient(std::uint16_t port) {
        client_.SetServer("127.0.0.1", port);
        if (!client_.Open()) {
            return false;
        }
        bool open = false;
        for (int waited = 0; !open && waited < 5000; ++waited) {
            open = client_.WaitOpen(1);
        }
        connected_ = open && client_.Connect("packets-site-test", {}, {});
        return connected_ && Until([this] { return client_.State() == kMqttConnected; });
    }

    // Row indexes of the sent-packets window with this serial and message.
    int SentRow(std::uint32_t serial, const QString& kind, int from = 0) {
        const SentPacketsModel& model = *window_->Packets()->SentPackets()->Model();
        for (int row = from; row < model.rowCount(); ++row) {
            if (model.Text(row, kSentSerialColumn) == std::to_string(serial) &&
                QString::fromStdString(model.Text(row, kSentKindColumn)) == kind) {
                return row;
            }
        }
        return -1;
    }

    std::unique_ptr<SiteFixture> fixture_;
    std::unique_ptr<TFormMainMQTT> window_;
    MQTTClient client_;
    bool connected_ = false;
    std::unique_ptr<MQTT_MESSAGE> message_ = std::make_unique<MQTT_MESSAGE>();

  private slots:
    void joinsUplinksAndASetTimeWithItsAcknowledgement() {
        if (!MosquittoBroker::Available()) {
            QSKIP("mosquitto is not installed");
        }
        fixture_ = std::make_unique<SiteFixture>();
        QVERIFY(fixture_->Start());
        // Only the operator's command may set a unit's clock; the windows open at the last
        // close come back at the start.
        QVERIFY(fixture_->WriteSettings([](TFastIniFile& store) {
            store.WriteBool("SETUP", "FormSendPackets", true);
            store.WriteBool("SETUP", "FormJoin", true);
            store.WriteInteger("FormRadioPackets", "0", -1);
        }));
        window_ = std::make_unique<TFormMainMQTT>(MainWindowOptions(fixture_->Data()));
        window_->show();  // connects to the broker
        PacketWindows& packets = *window_->Packets();
        QVERIFY(Until([&] {
            return packets.SentPackets() != nullptr && packets.JoinMessages() != nullptr &&
                   packets.RadioWindows().size() == 1;
        }));

        // The site publishes its joins once, at its start: it starts once the console hears
        // the network server's topics (an error report of a unit that is not there comes
        // back in the sent-packets window).
        QVERIFY(ConnectClient(fixture_->Port()));
        const std::string probe =
            "{\"devEUI\":\"" + DevEuiTextOf(kProbeSerial) + "\",\"error\":\"probe\"}";
        const std::string probeTopic =
            "application/1/device/" + DevEuiTextOf(kProbeSerial) + "/error";
        QVERIFY(Until([&] {
            client_.Publish(probeTopic,
                            {reinterpret_cast<const std::uint8_t*>(probe.data()), probe.size()});
            for (int i = 0; i < 10; ++i) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            return SentRow(kProbeSerial, "ERROR") >= 0;
        }));

        SimProcess site(fixture_->Root());
        QVERIFY(site.Start({"--broker", fixture_->BrokerAddress(), "--units",
                            std::to_string(kSiteUnits), "--first-serial",
                            std::to_string(kFirstSerial), "--stations", "1", "--period", "1"}));

        // Every unit's join in the window and in the history file.
        const std::set<std::string> expected{"2001", "2002", "2003"};
        const JoinModel& joins = *packets.JoinMessages()->Model();
        QVERIFY2(Until([&] {
                     std::set<std::string> shown;
                     for (int row = 0; row < joins.rowCount(); ++row) {
                         shown.insert(joins.Text(row, kJoinSerialColumn));
                     }
                     return shown == expected;
                 }),
                 site.Output().c_str());
        const std::string history = ReadBytes(fixture_->Data() / "join.csv");
        for (const std::string& serial : expected) {
            QVERIFY2(history.find(";" + serial + ";\r\n") != std::string::npos, history.c_str());
        }

        // Uplinks in the radio-packets window of every unit.
        const RadioPacketsModel& radio = *packets.RadioWindows().front()->Model();
        QVERIFY(Until([&] { return radio.rowCount() >= 3; }));

        // "Установить время" for unit 2002: the request, then the site's acknowledgement.
        QVERIFY(Until([&] {
            window_->Devices()->SelectUnitBySerial(kFirstSerial + 1);
            return window_->Devices()->SelectedUnit() != nullptr;
        }));
        window_->Devices()->Details()->SetTimeButton()->click();
        QVERIFY(Until([&] { return SentRow(kFirstSerial + 1, "SEND") >= 0; }));
        const int sendRow = SentRow(kFirstSerial + 1, "SEND");
        const SentPacketsModel& sent = *packets.SentPackets()->Model();
        const std::string reference(commands::kSetTimeReference);
        QCOMPARE(QString::fromStdString(sent.Text(sendRow, kSentInfoColumn)),
                 QString::fromStdString(reference));
        QVERIFY(!sent.RowColour(sendRow).isValid());
        QVERIFY(Until([&] { return SentRow(kFirstSerial + 1, "ACK: TRUE", sendRow) >= 0; }));
        const int ackRow = SentRow(kFirstSerial + 1, "ACK: TRUE", sendRow);
        QVERIFY(ackRow > sendRow);
        QCOMPARE(QString::fromStdString(sent.Text(ackRow, kSentInfoColumn)),
                 QString::fromStdString(reference));
        QCOMPARE(sent.RowColour(ackRow), QColor(0, 255, 0));

        window_->close();
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(site.Stop(), std::optional<int>(0));
    }
};

QTEST_MAIN(PacketsSiteTest)
#include "PacketsSiteTest.moc"
