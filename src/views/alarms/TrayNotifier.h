#pragma once

#include <string_view>

#include "alarms/AlarmNotices.h"

class QObject;
class QSystemTrayIcon;

namespace nocturna::views {

// The notices of new alarms as desktop notifications: through the system tray's icon
// (freedesktop notifications on Linux), with a beep when the operator wants a sound. Where
// the desktop has no tray the notice goes nowhere; the window and the status bar still
// show the count.
class TrayNotifier final : public AlarmNotifier {
  public:
    TrayNotifier(QObject* parent, bool sound);
    void Notify(std::string_view title, std::string_view text) override;

  private:
    QSystemTrayIcon* icon_ = nullptr;
    bool sound_ = false;
};

}  // namespace nocturna::views
