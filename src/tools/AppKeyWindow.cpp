/*
 * Builds the dialog that turns an organisation prefix and a serial number into a DevEUI and an
 * AppKey. The constructor fills the four organisation fields and the serial field from the
 * settings. "Создать" collects the texts into a DeviceKeyInput, gets the secret through Secret()
 * and shows the texts MakeDeviceKey returns, the serial field included. Every way of closing
 * passes through done(), which writes the serial back to the settings before the base class closes
 * the window.
 */
#include "tools/AppKeyWindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/SetupValues.h"
#include "storage/NumberText.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "tools/keys/DeviceKeySecret.h"
#include "ui/QtText.h"
#include "ui/SharedUi.h"

namespace nocturna::tools {
namespace {

using app::Q;
using app::S;

// The setting for each organisation field, by index; this order is the order of the fields in the
// row and in DeviceKeyInput.
constexpr std::array<const IntSetting*, kOrganisationFieldCount> kOuiSettings = {
    &settings::kOui1, &settings::kOui2, &settings::kOui3, &settings::kOui4};
constexpr int kOrganisationFieldWidth = 36;
constexpr int kKeyFieldMinimumWidth = 360;

// The result fields are read-only, so the operator can select and copy them but not edit them.
QLineEdit* OutputField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setMinimumWidth(kKeyFieldMinimumWidth);
    return field;
}

}  // namespace

TFormAppKey::TFormAppKey(QWidget* owner, TFastIniFile& settings, const SecretProtector& secrets)
    : PlacedDialog(owner, "FormAppKey"), settings_(settings), secrets_(secrets) {
    setWindowTitle("Создание ключа приложения");

    auto* group = new QGroupBox("Организация", this);
    auto* prefix = new QHBoxLayout(group);
    for (std::size_t i = 0; i < kOrganisationFieldCount; ++i) {
        auto* field = new QLineEdit(Q(OuiFieldText(Read(settings_, *kOuiSettings[i]))), group);
        field->setMaxLength(2);
        field->setFixedWidth(kOrganisationFieldWidth);
        field->setAlignment(Qt::AlignCenter);
        field->setToolTip("Введите значение в HEX виде 00...FF");
        prefix->addWidget(field);
        organisation_[i] = field;
    }
    prefix->addStretch(1);

    // The serial is unsigned; the store keeps it as the signed integer of the same bits.
    const auto storedSerial = static_cast<std::uint32_t>(Read(settings_, settings::kAppKeySerNum));
    // Reading through uint32_t shows a stored -1 as 4294967295 rather than as a negative number.
    serial_ = new QLineEdit(QString::number(storedSerial), this);
    create_ = new QPushButton("Создать", this);
    create_->setDefault(true);
    devEui_ = OutputField(this);
    appKey_ = OutputField(this);
    copyDevEui_ = new QPushButton("Копировать", this);
    copyAppKey_ = new QPushButton("Копировать", this);
    close_ = new QPushButton("Закрыть", this);
    error_ = new QLabel(this);
    error_->setWordWrap(true);
    error_->setStyleSheet("color: #c00000;");
    error_->hide();

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Серийный номер", this), 0, 0);
    grid->addWidget(serial_, 0, 1);
    grid->addWidget(create_, 0, 2);
    grid->addWidget(new QLabel("DevEUI", this), 1, 0);
    grid->addWidget(devEui_, 1, 1);
    grid->addWidget(copyDevEui_, 1, 2);
    grid->addWidget(new QLabel("AppKey", this), 2, 0);
    grid->addWidget(appKey_, 2, 1);
    grid->addWidget(copyAppKey_, 2, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(grid);
    layout->addWidget(error_);
    layout->addWidget(close_, 0, Qt::AlignRight);

    connect(create_, &QPushButton::clicked, this, &TFormAppKey::Create);
    connect(copyDevEui_, &QPushButton::clicked, this, [this] { app::CopyText(devEui_->text()); });
    connect(copyAppKey_, &QPushButton::clicked, this, [this] { app::CopyText(appKey_->text()); });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

const DeviceKeySecret* TFormAppKey::Secret() {
    // Only a successful load is cached. After a failure secret_ stays empty, so the next "Создать"
    // tries again and refreshes the error label, which is hidden whenever the load reports no
    // error.
    if (!secret_) {
        const DeviceKeySecretLoad load = LoadDeviceKeySecret(settings_, secrets_);
        error_->setText(Q(load.error));
        error_->setVisible(!load.error.empty());
        if (load.ok) {
            secret_ = load.secret;
        }
    }
    // The pointer refers into secret_ and stays valid as long as the dialog does.
    return secret_ ? &*secret_ : nullptr;
}

void TFormAppKey::Create() {
    DeviceKeyInput input;
    for (std::size_t i = 0; i < kOrganisationFieldCount; ++i) {
        input.organisation[i] = S(organisation_[i]->text());
    }
    input.serial = S(serial_->text());
    const DeviceKeySecret* secret = Secret();
    // Without the secret the DevEUI is still right; the AppKey stays empty rather than
    // being made from a secret nobody keeps.
    const DeviceKeyResult result = MakeDeviceKey(input, secret ? *secret : DeviceKeySecret{});
    // The serial field is replaced by the result's serial text, so that text is what done() saves.
    serial_->setText(Q(result.serialText));
    devEui_->setText(Q(result.devEuiText));
    appKey_->setText(secret ? Q(result.appKeyText) : QString());
}

void TFormAppKey::done(int result) {
    // done() runs for accept, reject and Escape alike, so the serial is saved even when the window
    // is cancelled. The cast keeps the bits: 3000000000 is stored as -1294967296, and the
    // constructor reads it back as 3000000000.
    Write(settings_, settings::kAppKeySerNum,
          static_cast<std::int32_t>(ParseLeadingUInt32(S(serial_->text()))));
    PlacedDialog::done(result);
}

}  // namespace nocturna::tools
