// Writes the fuzz targets' seed corpus (fuzz/corpus/<target>/) with the project's own
// writers, so every seed is a valid input the target accepts and goes past its readers at
// once: label templates from the template writer, maps, links and image sets from the map's
// savers, INI files from the store, network-server messages and payloads as the virtual
// site's units and stations publish them, and MQTT PUBLISH packets as the client writes them.
// The output is the same on every run: run it again after a writer changes.
//
//   fuzz_seed_corpus fuzz/corpus

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "FuzzFolder.h"
#include "MapFuzzSite.h"
#include "device/Commands.h"
#include "device/NetworkServerLink.h"
#include "device/RandomSource.h"
#include "device/Topics.h"
#include "map/ImageSetFolders.h"
#include "map/LinksFile.h"
#include "sim/ServerJson.h"
#include "sim/ServerShape.h"
#include "sim/SimulatedUnit.h"
#include "sim/Site.h"
#include "sim/SiteStation.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "storage/TextCodecs.h"
#include "support/LoopbackListener.h"
#include "tools/labels/LabelTemplate.h"
#include "tools/labels/LabelTemplateText.h"
#include "transport/MqttClient.h"
#include "transport/MqttMessage.h"

namespace {

using namespace nocturna;

// The unit fuzz_route's and fuzz_server_formats' device topics name.
constexpr std::string_view kRouteUnit = "0102030400003039";
// fuzz_route's first byte: the message kind in the low three bits, 0x08 queues jobs first.
enum RouteMode : std::uint8_t {
    kRouteRx = 0,
    kRoutePayload = 2,
    kRouteJoin = 3,
    kRouteAck = 4,
    kRouteError = 5,
    kRouteTopicAndPayload = 7,
    kRouteQueueJobs = 0x08,
};
// fuzz_server_formats' first byte: the format in the low two bits, 0x04 wraps the rest as the
// payload of an uplink, 0x08 sends a query before; the second byte picks the topic's event.
constexpr std::uint8_t kFormatWrap = 0x04;
constexpr std::uint8_t kFormatSendFirst = 0x08;
struct FormatTopics {
    ServerFormat format;
    std::string_view name;  // of the seed files
    std::uint8_t mode;
    std::string_view prefix;
    std::array<std::string_view, 6> events;
};
constexpr std::string_view kFormatApp = "app";
constexpr std::string_view kFormatDeviceId = "lamp-1";
// The schedule day the wrapped seed's unit reports.
constexpr std::uint16_t kSeedDay = 45;
// The error type the virtual site gives a downlink too long for the unit's data rate.
constexpr std::string_view kSizeErrorType = "DOWNLINK_PAYLOAD_SIZE";
constexpr std::string_view kChirpStackPrefix = "application/app/device/0102030400003039/event/";
constexpr std::array<std::string_view, 6> kChirpStackEvents = {"up",    "join", "ack",
                                                               "error", "log",  "txack"};
constexpr FormatTopics kFormatTopics[] = {
    {ServerFormat::Event, "v3", 0, kChirpStackPrefix, kChirpStackEvents},
    {ServerFormat::V4, "v4", 1, kChirpStackPrefix, kChirpStackEvents},
    {ServerFormat::Tts,
     "tts",
     2,
     "v3/app/devices/lamp-1/",
     {"up", "join", "down/ack", "down/nack", "down/failed", "down/sent"}},
};
// fuzz_station's first byte: 0x80 takes the text up to the line break as the whole topic.
constexpr std::uint8_t kStationWholeTopic = 0x80;
// fuzz_packet_reader's first byte: 1 sends the CONNACK first; bits 3 and up step the clock.
constexpr std::uint8_t kReaderLoggedIn = 1;
constexpr std::uint8_t kReaderClockStep = 1 << 3;
constexpr int kReadWaitMs = 2000;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_seed_corpus: %s\n", what.c_str());
    std::exit(1);
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Corpus {
  public:
    explicit Corpus(std::filesystem::path root) : root_(std::move(root)) {}

    void Add(std::string_view target, std::string_view name, std::string_view bytes) {
        const std::filesystem::path folder = root_ / target;
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            Fail("cannot write " + (folder / name).string());
        }
        std::printf("%s/%s: %zu bytes\n", std::string(target).c_str(), std::string(name).c_str(),
                    bytes.size());
    }

  private:
    std::filesystem::path root_;
};

std::string WithMode(std::uint8_t mode, std::string_view rest) {
    return std::string(1, static_cast<char>(mode)) + std::string(rest);
}

// The built-in label, and a designed one with every object kind and bar-code setting.
void LabelSeeds(Corpus& corpus) {
    corpus.Add("fuzz_label_template", "builtin.fr3", WriteLabelTemplate(BuiltinLabelTemplate()));

    LabelTemplate label = BuiltinLabelTemplate();
    label.printer = "Этикеточный принтер";
    label.page.landscape = false;
    label.page.width = 58.0;
    label.page.height = 40.0;
    if (LabelObject* code = FindLabelObject(label, kLabelSerialObject)) {
        code->text = "ABC-12345 $/+%";
        code->barcode.ratio = 3.0;
        code->barcode.checkDigit = true;
        code->barcode.showText = false;
    }
    LabelObject note;
    note.kind = LabelObjectKind::Text;
    note.name = "Memo2";
    note.x = 2.5;
    note.y = 30.0;
    note.width = 40.0;
    note.text = "Опора №17, ул. Ленина";
    note.font = LabelFont{"DejaVu Sans", 8.0, true, true};
    note.align = LabelAlign::Right;
    label.objects.push_back(note);
    LabelObject frame;
    frame.kind = LabelObjectKind::Rectangle;
    frame.name = "Frame";
    frame.width = 58.0;
    frame.height = 40.0;
    frame.frame = "#000000";
    label.objects.push_back(frame);
    corpus.Add("fuzz_label_template", "designed.fr3", WriteLabelTemplate(label));
}

struct MapSeed {
    std::string name;
    std::uint32_t units;
    std::size_t stations;
    LinkType linkType;
    std::size_t setImages;
    int setSide;
};

// A map of units and stations the target's registry knows, placed, named and given the
// target's image set, with the links file and "images.ini" saved beside it. The map file
// alone is also an INI seed.
void MapSeeds(Corpus& corpus, const std::filesystem::path& work) {
    BUS_LORA_LIST registry;
    fuzz::FillMapRegistry(registry);
    ManualClock clock;
    clock.SetUtcSeconds(fuzz::kMapUtcNow);
    const std::vector<MapSeed> seeds = {
        {"site", 8, 3, LinkType::Coloured, 4, 16},
        {"street", 3, 1, LinkType::Wedge, 2, 24},
        {"markers", 16, 2, LinkType::Marker, 4, 32},
    };
    for (const MapSeed& seed : seeds) {
        const std::filesystem::path folder = work / seed.name;
        std::filesystem::create_directories(folder);
        fuzz::MapSite map(folder, registry, clock);
        for (std::uint32_t i = 0; i < seed.units; ++i) {
            MAP_OBJECT& unit = map.objects.GetOrAddUnit(fuzz::MapUnitEui(i));
            map.objects.MoveUnit(unit, {static_cast<int>(40 + 60 * i), static_cast<int>(30 * i)});
            if (i == 0) {
                unit.location = "Улица Ленина, 5 — опора №17";
                unit.imageSetName = fuzz::kMapSetName;
            }
        }
        for (std::size_t i = 0; i < seed.stations; ++i) {
            BS_OBJECT& station = map.objects.GetOrAddStation(fuzz::kMapStationIds[i]);
            map.objects.MoveStation(station, {static_cast<int>(100 + 200 * i), 400});
            if (i == 0) {
                station.location = "Крыша школы";
                station.imageSetName = fuzz::kMapSetName;
            }
        }
        map.objects.ShowAllLinks(true);
        MapSetup setup;
        setup.name = "Микрорайон " + seed.name;
        setup.picture = "plan-" + seed.name + ".png";
        setup.pictures[1] = "lamp-on.png";
        setup.linkType = seed.linkType;

        const std::filesystem::path mapPath = folder / "seed.map";
        const std::filesystem::path linksPath = folder / "seed.links";
        ImageSetContent set;
        set.width = seed.setSide;
        set.height = seed.setSide;
        for (std::size_t i = 0; i < seed.setImages; ++i) {
            set.files.push_back(folder / ("state" + std::to_string(i) + ".png"));
        }
        if (!SaveMap(mapPath, setup, map.objects, {0, 0}) || !SaveLinks(linksPath, map.objects) ||
            !WriteImageSet(folder / "Images", fuzz::kMapSetName, set)) {
            Fail("cannot save the map seed " + seed.name);
        }
        const std::string mapFile = ReadAll(mapPath);
        const std::string imagesIni =
            ReadAll(folder / "Images" / std::string(fuzz::kMapSetName) / "images.ini");
        corpus.Add("fuzz_map", seed.name + ".seed",
                   mapFile + fuzz::kMapPartSeparator + ReadAll(linksPath) +
                       fuzz::kMapPartSeparator + imagesIni);
        corpus.Add("fuzz_ini", seed.name + ".map", mapFile);
        if (seed.name == "site") {
            corpus.Add("fuzz_ini", "images.ini", imagesIni);
        }
    }
}

// A settings file as the store writes it: texts (Cyrillic in code page 1251), numbers,
// switches, decimals, a window's placement and a grid's column widths.
void IniSeeds(Corpus& corpus, const std::filesystem::path& work) {
    const std::filesystem::path path = work / "settings.ini";
    {
        TFastIniFile ini(path);
        ini.WriteString("SETUP", "Server", "broker.example.net");
        ini.WriteInteger("SETUP", "Port", 1883);
        ini.WriteBool("SETUP", "SSL", true);
        ini.WriteString("SETUP", "Name", "Площадка «Северная»");
        ini.WriteFloat("SETUP", "Ratio", 0.75);
        ini.WriteInteger("SETUP", "Offset", -180);
        ini.WriteFormPlacement("FormMain", WindowGeometry{10, 20, 800, 600});
        ini.WriteColumnWidths("FormSummary", "Grid", {40, 120, 64, 64});
        if (!ini.Save()) {
            Fail("cannot save " + path.string());
        }
    }
    corpus.Add("fuzz_ini", "settings.ini", ReadAll(path));
}

// An uplink two stations heard.
sim::RadioFrame HeardFrame() {
    sim::RadioFrame frame;
    frame.receptions = {{"00000000000000aa", "bs-1", -97, 7.5},
                        {"0102030405a6b7c8", "bs-2", -113, -4.25}};
    frame.frequency = 868100000;
    frame.dataRate = 5;
    frame.fCnt = 42;
    return frame;
}

// A unit's uplink, join, acknowledgement and refusal as the network server publishes them,
// the unit's report payload bare (also with jobs queued, so the answers drive them), and a
// station's message on its own topic.
void RouteSeeds(Corpus& corpus) {
    const sim::DeviceRef device{"1", std::string(kRouteUnit), "lamp-12345"};
    const sim::RadioFrame frame = HeardFrame();
    SimulatedUnit unit;
    const SimulatedUnit::Payload report = unit.Report();
    const std::string_view reportBytes(reinterpret_cast<const char*>(report.data()), report.size());

    corpus.Add("fuzz_route", "rx.json", WithMode(kRouteRx, sim::RxJson(device, frame, report)));
    corpus.Add("fuzz_route", "join.json", WithMode(kRouteJoin, sim::JoinJson(device, frame)));
    corpus.Add("fuzz_route", "ack.json",
               WithMode(kRouteAck, sim::AckJson(device, "7", true, frame.fCnt)));
    corpus.Add("fuzz_route", "error.json",
               WithMode(kRouteError, sim::ErrorJson(device, "DOWNLINK_FCNT", "fcnt too low", 43)));
    corpus.Add("fuzz_route", "report.bin", WithMode(kRoutePayload, reportBytes));
    corpus.Add("fuzz_route", "report-with-jobs.bin",
               WithMode(kRoutePayload | kRouteQueueJobs, reportBytes));

    DefaultRandom random(1);
    const sim::SiteTime now{1000, fuzz::kMapUtcNow, -180};
    sim::SiteStation station(sim::MakeStationProfile(0, random), now);
    const std::vector<sim::StationMessage> tree = station.FullTree(now, random);
    if (tree.empty()) {
        Fail("the station published nothing");
    }
    corpus.Add("fuzz_route", "station.txt",
               WithMode(kRouteTopicAndPayload, tree.front().topic + "\n" + tree.front().payload));
}

// Every sixth message of a station's whole topic tree (qualities, relays, inputs, meters),
// with the low bits of the first byte (clock step, schedule switching, sorting) varied from
// seed to seed.
void StationSeeds(Corpus& corpus) {
    DefaultRandom random(2);
    const sim::SiteTime now{5000, fuzz::kMapUtcNow, -180};
    sim::SiteStation station(sim::MakeStationProfile(1, random), now);
    const std::vector<sim::StationMessage> tree = station.FullTree(now, random);
    constexpr std::size_t kEvery = 6;
    for (std::size_t index = 0; index < tree.size(); index += kEvery) {
        const sim::StationMessage& message = tree[index];
        const auto shape = static_cast<std::uint8_t>(kStationWholeTopic | (index * 7 % 0x80));
        char name[32];
        std::snprintf(name, sizeof name, "tree-%02zu.txt", index);
        corpus.Add("fuzz_station", name, WithMode(shape, message.topic + "\n" + message.payload));
    }
}

// The console's network-server link in one format: what it publishes is kept, what it hands
// the router is counted, so that every seed is checked to be a message the link takes.
class FormatLink final : public DownlinkPublisher {
  public:
    FormatLink(ServerFormat format, const std::filesystem::path& folder)
        : link_({*this, sinks_, clock_, random_, folder,
                 [this](std::string_view, std::string_view) { ++routed_; }}) {
        link_.Use(format, kFormatApp);
    }

    bool IsLoggedIn() const override { return true; }
    void Publish(std::string_view topic, std::string_view payload) override {
        topic_ = topic;
        payload_ = payload;
    }

    // Whether the link translated the message for the router rather than dropping it.
    bool Takes(std::string_view topic, std::string_view payload) {
        const std::size_t before = routed_;
        link_.Receive(topic, payload);
        return routed_ > before;
    }

    // A command as the command sender hands it over, published in the format's shape and
    // read back as the network server reads it.
    std::optional<sim::Downlink> Send(const sim::ServerShape& shape,
                                      const std::vector<std::uint8_t>& command,
                                      std::string_view reference) {
        const std::string json =
            BuildTxJson(commands::kCommandPort, reference, Base64Encode(command));
        topic_.clear();
        link_.Publish(TxTopic(kFormatApp, kRouteUnit), Utf8ToCp1251(json));
        return shape.ParseDownlink(topic_, payload_).downlink;
    }

  private:
    LinkSinks sinks_;
    ManualClock clock_;
    DefaultRandom random_{3};
    NetworkServerLink link_;
    std::size_t routed_ = 0;
    std::string topic_;
    std::string payload_;
};

// The second input byte of the topic the target builds, which must be the writer's topic.
std::uint8_t FormatEvent(const FormatTopics& format, std::string_view topic) {
    for (std::size_t event = 0; event < format.events.size(); ++event) {
        if (topic == std::string(format.prefix) + std::string(format.events[event])) {
            return static_cast<std::uint8_t>(event);
        }
    }
    Fail("fuzz_server_formats builds no topic " + std::string(topic));
}

// For each format beyond the legacy one, as the virtual site publishes them: an uplink with
// the unit's report, a join, the ack and the refusal of the console's query, and the failure
// of its 300-byte test command; those three with the target's query sent first, so that v3's
// ack finds it. Two uplinks the target wraps itself around the unit's payload bytes: the
// report and the answer to a schedule read.
void ServerFormatSeeds(Corpus& corpus, const std::filesystem::path& work) {
    const sim::DeviceRef device{std::string(kFormatApp), std::string(kRouteUnit),
                                std::string(kFormatDeviceId)};
    const sim::RadioFrame frame = HeardFrame();
    SimulatedUnit unit;
    const SimulatedUnit::Payload report = unit.Report();
    const std::vector<SimulatedUnit::Payload> day = unit.Receive(commands::ScheduleRead(kSeedDay));
    if (day.empty()) {
        Fail("the unit did not answer the schedule read");
    }
    const auto bytesOf = [](const SimulatedUnit::Payload& payload) {
        return std::string(reinterpret_cast<const char*>(payload.data()), payload.size());
    };
    // The site's words when a downlink is longer than the unit's data rate carries.
    const std::string sizeError = "payload of " + std::to_string(commands::TestError().size()) +
                                  " bytes exceeds the " +
                                  std::to_string(sim::MaxDownlinkBytes(frame.dataRate)) +
                                  " bytes of data rate " + std::to_string(frame.dataRate);

    for (const FormatTopics& format : kFormatTopics) {
        const std::filesystem::path folder = work / "server" / std::string(format.name);
        std::filesystem::create_directories(folder);
        FormatLink link(format.format, folder);
        const sim::ServerShape shape(format.format, std::string(kFormatApp));
        const auto add = [&](std::string_view what, std::uint8_t flags, const std::string& topic,
                             const std::string& json) {
            if (!link.Takes(topic, json)) {
                Fail("the link drops " + std::string(format.name) + " " + std::string(what));
            }
            const char head[] = {static_cast<char>(format.mode | flags),
                                 static_cast<char>(FormatEvent(format, topic))};
            corpus.Add("fuzz_server_formats",
                       std::string(format.name) + "-" + std::string(what) + ".json",
                       std::string(head, sizeof head) + json);
        };
        add("up", 0, shape.UplinkTopic(device), shape.Uplink(device, frame, report));
        add("join", 0, shape.JoinTopic(device), shape.Join(device, frame));
        const std::optional<sim::Downlink> query =
            link.Send(shape, commands::Query(), commands::kQueryReference);
        const std::optional<sim::Downlink> tooLong =
            link.Send(shape, commands::TestError(), commands::kTestErrorReference);
        if (!query || !tooLong) {
            Fail("the site cannot read the " + std::string(format.name) + " downlinks");
        }
        add("ack", kFormatSendFirst, shape.AckTopic(device, true),
            shape.Ack(device, *query, true, 7));
        add("nack", kFormatSendFirst, shape.AckTopic(device, false),
            shape.Ack(device, *query, false, 8));
        add("error", kFormatSendFirst, shape.ErrorTopic(device),
            shape.Error(device, &*tooLong, kSizeErrorType, sizeError, 0));
    }
    const auto wrapped = [&](const FormatTopics& format, std::string_view name,
                             const SimulatedUnit::Payload& payload) {
        const sim::ServerShape shape(format.format, std::string(kFormatApp));
        const std::string event{static_cast<char>(FormatEvent(format, shape.UplinkTopic(device)))};
        corpus.Add("fuzz_server_formats", name,
                   WithMode(static_cast<std::uint8_t>(format.mode | kFormatWrap),
                            event + bytesOf(payload)));
    };
    wrapped(kFormatTopics[1], "v4-wrapped-report.bin", report);
    wrapped(kFormatTopics[2], "tts-wrapped-schedule-day.bin", day.front());
}

// The length of the MQTT packet at the front of `bytes`, or 0 while it is not all there.
std::size_t WholePacketLength(std::string_view bytes) {
    std::size_t length = 0;
    std::size_t at = 1;
    for (unsigned shift = 0; at < bytes.size(); shift += 7) {
        const auto digit = static_cast<std::uint8_t>(bytes[at++]);
        length |= std::size_t{digit & 0x7Fu} << shift;
        if ((digit & 0x80) == 0) {
            return at + length <= bytes.size() ? at + length : 0;
        }
    }
    return 0;
}

// The next `count` packets the client wrote to the broker's side, as they came.
std::string ReadPackets(int peer, int count, std::string& pending) {
    std::string packets;
    while (count > 0) {
        if (const std::size_t length = WholePacketLength(pending); length > 0) {
            packets += pending.substr(0, length);
            pending.erase(0, length);
            --count;
            continue;
        }
        pollfd ready{peer, POLLIN, 0};
        char buffer[4096];
        const ssize_t got =
            ::poll(&ready, 1, kReadWaitMs) > 0 ? ::recv(peer, buffer, sizeof buffer, 0) : -1;
        if (got <= 0) {
            Fail("the client wrote less than expected");
        }
        pending.append(buffer, static_cast<std::size_t>(got));
    }
    return packets;
}

// PUBLISH packets as the client writes them (the broker forwards the same bytes): a unit's
// uplink JSON and a station's message, one alone and both in one stream.
void PacketReaderSeeds(Corpus& corpus) {
    const testing::LoopbackListener broker;
    ManualClock clock;
    MQTTClient client(clock);
    client.SetServer("127.0.0.1", broker.Port());
    if (!client.Open()) {
        Fail("cannot reach the loopback listener");
    }
    const int peer = broker.Accept(kReadWaitMs);
    for (int waits = 0; !client.WaitOpen(10); ++waits) {
        if (waits == 100) {
            Fail("the client did not connect");
        }
    }
    client.Connect("seed", {}, {});
    std::string pending;
    ReadPackets(peer, 1, pending);  // CONNECT
    const std::string connack("\x20\x02\x00\x00", 4);
    if (::send(peer, connack.data(), connack.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(connack.size())) {
        Fail("cannot answer the client");
    }
    auto message = std::make_unique<MQTT_MESSAGE>();
    for (int waits = 0; client.State() != kMqttConnected; ++waits) {
        if (waits == 100) {
            Fail("the client did not take the CONNACK");
        }
        client.Process(*message);
        ::usleep(10000);
    }

    const std::string uplinkTopic = "application/1/device/" + std::string(kRouteUnit) + "/rx";
    const std::string uplink = R"({"applicationID":"1","devEUI":"0102030400003039","fCnt":42})";
    const std::string stationTopic = "lbs/0000000000100001/do/1/STT";
    const std::string stationPayload = "1";
    const auto bytesOf = [](const std::string& text) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size());
    };
    if (!client.Publish(uplinkTopic, bytesOf(uplink)) ||
        !client.Publish(stationTopic, bytesOf(stationPayload))) {
        Fail("the client did not publish");
    }
    const std::string first = ReadPackets(peer, 1, pending);
    const std::string second = ReadPackets(peer, 1, pending);
    ::close(peer);

    corpus.Add("fuzz_packet_reader", "publish.bin", WithMode(kReaderLoggedIn, first));
    corpus.Add("fuzz_packet_reader", "two-publishes.bin",
               WithMode(kReaderLoggedIn | kReaderClockStep, first + second));
    corpus.Add("fuzz_packet_reader", "before-connack.bin", WithMode(0, first));
}

}  // namespace

// The fuzz build links AddressSanitizer into every program; the font library the map's
// scene loads keeps a few blocks until exit, which is no fault of the writers.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_corpus CORPUS_FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication application(argc, argv);
    Corpus corpus(argv[1]);
    const std::filesystem::path work = fuzz::FuzzFolder("seed-corpus");
    LabelSeeds(corpus);
    MapSeeds(corpus, work);
    IniSeeds(corpus, work);
    RouteSeeds(corpus);
    ServerFormatSeeds(corpus, work);
    StationSeeds(corpus);
    PacketReaderSeeds(corpus);
    return 0;
}
