#pragma once

#include <array>
#include <vector>

#include "console/SetupValues.h"
#include "ui/PlacedDialog.h"

class QCheckBox;
class QComboBox;
class QLayout;
class QLineEdit;
class QPushButton;

namespace nocturna {
class LIMITATIONS;
class SecretProtector;
class TFastIniFile;
}  // namespace nocturna

namespace nocturna::app {

// "Настройки" of the broker client (TFormSetup): broker, application, login, password,
// the organisation prefix of device EUIs, and the client identifier. OK writes them all,
// the password protected; cancel writes nothing.
class TFormSetup final : public PlacedDialog {
  public:
    TFormSetup(QWidget* owner, TFastIniFile& settings, const SecretProtector& secrets,
               const LIMITATIONS& profile);

    QLineEdit* ServerEdit() const { return server_; }
    QLineEdit* PortEdit() const { return port_; }
    QLineEdit* ApplicationEdit() const { return application_; }
    QLineEdit* LoginEdit() const { return login_; }
    QLineEdit* PasswordEdit() const { return password_; }
    QCheckBox* ShowPasswordBox() const { return showPassword_; }
    QCheckBox* SslBox() const { return ssl_; }
    QComboBox* NetworkServerBox() const { return networkServer_; }
    QLineEdit* CaFileEdit() const { return caFile_; }
    QLineEdit* CertFileEdit() const { return certFile_; }
    QLineEdit* KeyFileEdit() const { return keyFile_; }
    QLineEdit* OuiEdit(std::size_t index) const { return oui_[index]; }
    QLineEdit* ClientIdEdit() const { return clientId_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;

  private:
    SetupValues Values() const;
    // A file field with its "..." button that opens a file dialog with this caption.
    QLayout* FileRow(QLineEdit* field, const QString& caption);
    void ShowSslFields(bool ssl);

    TFastIniFile& settings_;
    const SecretProtector& secrets_;
    // The stored password could not be opened; unless the operator types a new one the
    // stored value is kept.
    bool passwordUnknown_ = false;
    QLineEdit* server_;
    QLineEdit* port_;
    QLineEdit* application_;
    QLineEdit* login_;
    QLineEdit* password_;
    QCheckBox* showPassword_;
    QCheckBox* ssl_;
    QComboBox* networkServer_;
    QLineEdit* caFile_;
    QLineEdit* certFile_;
    QLineEdit* keyFile_;
    std::vector<QPushButton*> sslChoosers_;
    std::array<QLineEdit*, kOuiFieldCount> oui_{};
    QLineEdit* clientId_;
    QPushButton* ok_;
};

}  // namespace nocturna::app
