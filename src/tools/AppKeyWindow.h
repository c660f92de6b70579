#pragma once

#include <array>
#include <optional>

#include "tools/keys/DeviceKey.h"
#include "ui/PlacedDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace nocturna {
class SecretProtector;
class TFastIniFile;
}  // namespace nocturna

namespace nocturna::tools {

// "Создание ключа приложения": makes the DevEUI and AppKey of a new unit from the
// organisation prefix, a serial number and the installation's device-key secret. It works
// offline and stores nothing but the last serial number (FormAppKey/SerNum) and its
// placement.
class TFormAppKey final : public app::PlacedDialog {
  public:
    TFormAppKey(QWidget* owner, TFastIniFile& settings, const SecretProtector& secrets);

    QLineEdit* OrganisationEdit(std::size_t index) const { return organisation_[index]; }
    QLineEdit* SerialEdit() const { return serial_; }
    QPushButton* CreateButton() const { return create_; }
    QLineEdit* DevEuiEdit() const { return devEui_; }
    QLineEdit* AppKeyEdit() const { return appKey_; }
    QPushButton* CopyDevEuiButton() const { return copyDevEui_; }
    QPushButton* CopyAppKeyButton() const { return copyAppKey_; }
    QPushButton* CloseButton() const { return close_; }
    // Why there is no AppKey (the secret could not be made or opened); hidden otherwise.
    QLabel* ErrorLabel() const { return error_; }

    void done(int result) override;

  private:
    void Create();
    // The secret is looked up on the first "Создать" only, so opening the window to read
    // a serial never makes one.
    const DeviceKeySecret* Secret();

    TFastIniFile& settings_;
    const SecretProtector& secrets_;
    std::optional<DeviceKeySecret> secret_;
    std::array<QLineEdit*, kOrganisationFieldCount> organisation_{};
    QLineEdit* serial_;
    QPushButton* create_;
    QLineEdit* devEui_;
    QLineEdit* appKey_;
    QPushButton* copyDevEui_;
    QPushButton* copyAppKey_;
    QPushButton* close_;
    QLabel* error_;
};

}  // namespace nocturna::tools
