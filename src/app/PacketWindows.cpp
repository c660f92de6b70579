/*
 * Tracks the main window's packet views and wires each one into the core's sinks, so only open
 * windows receive traffic. Radio-packets windows can be opened many times: each is kept in opening
 * order and is removed from the list and from the sinks by its own onClosed callback. The
 * sent-packets and join-messages windows are single instances held in QPointers, so the pointers
 * become null once the windows are destroyed. Attach must supply a core first; until then, each
 * Open call does nothing. RestoreRadioPackets and CloseRadioPackets read and write the serials of
 * the radio-packets windows as numbered keys in the settings.
 */
#include "app/PacketWindows.h"

#include <algorithm>
#include <string>

#include "app/ConsoleCore.h"
#include "device/JoinLog.h"
#include "storage/IniFile.h"
#include "storage/SettingsCatalogue.h"
#include "ui/NumberDialog.h"
#include "views/JoinMessagesWindow.h"
#include "views/RadioPacketsWindow.h"
#include "views/SentPacketsWindow.h"

namespace nocturna::app {
namespace {

// Title of the number dialog that asks for a unit's serial.
constexpr const char* kUnitPacketsTitle = "Радиопакеты от БУС";

// The keys are 32-bit signed integers: -1 is every unit, and serials above the signed range
// are kept by their bits.
std::int32_t KeyOfSerial(std::int64_t serial) {
    // A negative serial becomes kAllUnits. Any other serial keeps its bits, so 4000000000 is
    // stored as -294967296, and SerialOfKey turns it back into 4000000000.
    return serial < 0 ? views::TFormRadioPackets::kAllUnits
                      : static_cast<std::int32_t>(static_cast<std::uint32_t>(serial));
}

std::int64_t SerialOfKey(std::int32_t stored) {
    if (stored == views::TFormRadioPackets::kAllUnits) {
        return views::TFormRadioPackets::kAllUnits;
    }
    // Any other key is widened through uint32, undoing KeyOfSerial's reinterpretation.
    return static_cast<std::uint32_t>(stored);
}

}  // namespace

PacketWindows::PacketWindows(QWidget* owner) : QObject(owner), owner_(owner) {}

PacketWindows::~PacketWindows() = default;

void PacketWindows::Attach(ConsoleCore* core) {
    core_ = core;
}

QString PacketWindows::FreeRadioName() const {
    const QString base(settings::kFormRadioPackets.data());
    // The loop ends because the list is finite. With windows named base and base_1 open, the
    // result is base_2; if base_1 closes, it is reused.
    for (int n = 0;; ++n) {
        const QString name = n == 0 ? base : base + "_" + QString::number(n);
        const bool taken = std::any_of(radio_.begin(), radio_.end(), [&](const auto* window) {
            return window->objectName() == name;
        });
        if (!taken) {
            return name;
        }
    }
}

views::TFormRadioPackets* PacketWindows::OpenRadioPackets(std::int64_t serial,
                                                          bool serialInCaption) {
    if (core_ == nullptr) {
        return nullptr;
    }
    auto* window = new views::TFormRadioPackets(
        views::TFormRadioPackets::Host{
            .tickMs = [this] { return core_ != nullptr ? core_->TheClock().TickMs() : 0; },
            .askSerial = [](QWidget* owner,
                            const QString& title) { return AskSerial(owner, title); },
            .onClosed = [this](views::TFormRadioPackets* closed) { RemovePacketWindow(closed); },
        },
        FreeRadioName(), serial);
    window->SetUnit(serial, serialInCaption);
    radio_.push_back(window);
    // Joining the sink list is what makes the window receive radio packets.
    core_->sinks.radioPackets.push_back(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void PacketWindows::AskRadioPacketsOfUnit() {
    if (const std::optional<std::uint32_t> serial = AskSerial(owner_, kUnitPacketsTitle)) {
        // A cancelled dialog opens nothing. Serial 0 opens a window for unit 0 with the plain
        // caption.
        OpenRadioPackets(*serial, *serial != 0);
    }
}

void PacketWindows::RemovePacketWindow(views::TFormRadioPackets* window) {
    std::erase(radio_, window);
    if (core_ != nullptr) {
        // The sink list holds RadioPacketsSink pointers, so the window is converted to that base
        // before being matched.
        std::erase(core_->sinks.radioPackets, static_cast<RadioPacketsSink*>(window));
    }
}

void PacketWindows::OpenSentPackets() {
    if (core_ == nullptr) {
        return;
    }
    // Only one sent-packets window exists; opening it again just brings it to the front.
    if (!sent_) {
        sent_ = new views::TFormSendPackets(views::TFormSendPackets::Host{.onClosed = [this] {
            if (core_ != nullptr) {
                // The sink is cleared when the window closes, so no packet is sent to a destroyed
                // window.
                core_->sinks.sentPackets = nullptr;
            }
            sent_ = nullptr;
        }});
        core_->sinks.sentPackets = sent_;
    }
    sent_->show();
    sent_->raise();
    sent_->activateWindow();
}

void PacketWindows::OpenJoinMessages() {
    if (core_ == nullptr) {
        return;
    }
    if (!join_) {
        // The join window reads the join file from the core's data folder and reports lines
        // through the core's debug sink while a core is attached.
        join_ = new views::TFormJoin(views::TFormJoin::Host{
            .joinFile = core_->DataFolder() / kJoinFileName,
            .report =
                [this](std::string_view line) {
                    if (core_ != nullptr) {
                        core_->sinks.Debug(line);
                    }
                },
            .onClosed =
                [this] {
                    if (core_ != nullptr) {
                        core_->sinks.join = nullptr;
                    }
                    join_ = nullptr;
                },
        });
        core_->sinks.join = join_;
    }
    // showNormal also restores the window if it was minimised or maximised.
    join_->showNormal();
    join_->raise();
    join_->activateWindow();
}

void PacketWindows::RestoreRadioPackets(const TFastIniFile& store) {
    const std::string section(settings::kFormRadioPackets);
    // Reading stops at the first missing key, so a gap in the numbering ends the restore there.
    for (int i = 0; store.KeyExists(section, std::to_string(i)); ++i) {
        const std::int32_t stored =
            store.ReadInteger(section, std::to_string(i), views::TFormRadioPackets::kAllUnits);
        // The caption shows the serial only when the stored key is non-negative, so stored 12
        // opens unit 12 with its number in the caption.
        OpenRadioPackets(SerialOfKey(stored), stored >= 0);
    }
}

void PacketWindows::CloseRadioPackets(TFastIniFile& store) {
    const std::string section(settings::kFormRadioPackets);
    // Erasing the section first means keys left from an earlier, longer list of windows do not
    // survive.
    store.DeleteSection(section);
    // Each window leaves the list as it closes.
    const std::vector<views::TFormRadioPackets*> open = radio_;
    for (std::size_t n = 0; n < open.size(); ++n) {
        // The serial is read before close() because closing runs the removal callback.
        const std::int64_t serial = open[n]->Serial();
        open[n]->close();
        store.WriteInteger(section, std::to_string(n), KeyOfSerial(serial));
    }
}

bool PacketWindows::CloseSentPackets() {
    // The QPointer is null both when the window was never opened and when it has already been
    // destroyed.
    if (!sent_) {
        return false;
    }
    sent_->close();
    return true;
}

bool PacketWindows::CloseJoinMessages() {
    if (!join_) {
        return false;
    }
    join_->close();
    return true;
}

views::TFormSendPackets* PacketWindows::SentPackets() const {
    return sent_;
}

views::TFormJoin* PacketWindows::JoinMessages() const {
    return join_;
}

}  // namespace nocturna::app
