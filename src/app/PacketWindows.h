#pragma once

#include <cstdint>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

namespace nocturna {
class TFastIniFile;
}

namespace nocturna::views {
class TFormJoin;
class TFormRadioPackets;
class TFormSendPackets;
}  // namespace nocturna::views

class QWidget;

namespace nocturna::app {

class ConsoleCore;

// The main window's packet views: the list of open radio-packets windows in the order they
// were opened, the references of the sent-packets and join-messages windows, and their
// hand-over to the router's and command sender's sinks, so a closed window costs nothing.
class PacketWindows final : public QObject {
  public:
    // `owner` is the window the number dialog is centred on.
    explicit PacketWindows(QWidget* owner);
    ~PacketWindows() override;

    // The core whose sinks the windows join; null at the close, once every window is closed.
    void Attach(ConsoleCore* core);

    // A new radio-packets window for `serial` (-1: every unit), captioned with the serial
    // when asked, appended to the list, shown and brought to the front.
    views::TFormRadioPackets* OpenRadioPackets(std::int64_t serial, bool serialInCaption);
    // "Радиопакеты от БУС № ...": asks the number first; 0 keeps the plain caption.
    void AskRadioPacketsOfUnit();
    // RemovePacketWindow: a radio-packets window closes.
    void RemovePacketWindow(views::TFormRadioPackets* window);
    void OpenSentPackets();
    void OpenJoinMessages();

    // Section "FormRadioPackets": keys "0", "1", ... up to the first missing one, each a
    // window's serial (-1: every unit).
    void RestoreRadioPackets(const TFastIniFile& store);
    // The close: the section is erased, then every window is closed (each writes its own
    // placement) and its serial written under its number, in list order.
    void CloseRadioPackets(TFastIniFile& store);
    // Each closes its window; true when it was open.
    bool CloseSentPackets();
    bool CloseJoinMessages();

    const std::vector<views::TFormRadioPackets*>& RadioWindows() const { return radio_; }
    views::TFormSendPackets* SentPackets() const;
    views::TFormJoin* JoinMessages() const;

  private:
    // "FormRadioPackets" for the first window, then "FormRadioPackets_1", "_2", ...: the
    // first name no open window has.
    QString FreeRadioName() const;

    QWidget* owner_;
    ConsoleCore* core_ = nullptr;
    std::vector<views::TFormRadioPackets*> radio_;
    QPointer<views::TFormSendPackets> sent_;
    QPointer<views::TFormJoin> join_;
};

}  // namespace nocturna::app
