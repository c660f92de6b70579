/*
 * Shows each alarm notice as a warning message on a tray icon made at construction, and beeps when
 * sound was asked for.
 */
#include "views/alarms/TrayNotifier.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QSystemTrayIcon>

#include "ui/QtText.h"

namespace nocturna::views {

TrayNotifier::TrayNotifier(QObject* parent, bool sound) : sound_(sound) {
    // Without a tray no icon is made, so Notify only beeps.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    icon_ = new QSystemTrayIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                parent);
    icon_->setToolTip("Nocturna");
    icon_->show();
}

void TrayNotifier::Notify(std::string_view title, std::string_view text) {
    if (icon_ != nullptr) {
        icon_->showMessage(app::Q(title), app::Q(text), QSystemTrayIcon::Warning);
    }
    if (sound_) {
        QApplication::beep();
    }
}

}  // namespace nocturna::views
