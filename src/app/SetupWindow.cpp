/*
 * The settings dialog for the MQTT broker and the client. The constructor loads the stored values,
 * and the profile decides which fields are editable or visible. A password that cannot be read is
 * marked unknown, and Values() then leaves it unset unless the user types a new one. Ticking ssl
 * rewrites the port and enables the certificate fields and their file buttons. accept() saves
 * through SaveSetupValues and closes only when no error text comes back.
 */
#include "app/SetupWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "storage/IniFile.h"
#include "storage/Limitations.h"
#include "storage/SecretProtector.h"
#include "ui/DialogButtons.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"

namespace nocturna::app {

TFormSetup::TFormSetup(QWidget* owner, TFastIniFile& settings, const SecretProtector& secrets,
                       const LIMITATIONS& profile)
    : PlacedDialog(owner, "FormSetup", false), settings_(settings), secrets_(secrets) {
    setWindowTitle("Настройки");
    // The load gives the values and, when the password could not be read, an error text for the
    // tooltip.
    const SetupLoad load = LoadSetupValues(settings_, secrets_);
    const SetupValues& values = load.values;
    // The shape chosen for the profile decides whether the ApplicationID box is editable and
    // whether the show-password box is visible.
    const SetupLayout shape = SetupLayoutFor(profile);

    auto* broker = new QGroupBox("Сервер MQTT (LoraWan)", this);
    server_ = new QLineEdit(Q(values.server), broker);
    port_ = new QLineEdit(Q(values.port), broker);
    application_ = new QLineEdit(Q(values.applicationId), broker);
    application_->setEnabled(shape.applicationIdEditable);
    login_ = new QLineEdit(Q(values.login), broker);
    password_ = new QLineEdit(broker);
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");  // '*'
    if (values.password) {
        password_->setText(Q(*values.password));
    } else {
        // An empty box here means the password is unknown, not empty; Values() keeps it unset for
        // that reason.
        passwordUnknown_ = true;
        password_->setToolTip(Q(load.passwordError));
    }
    showPassword_ = new QCheckBox("Показать", broker);
    showPassword_->setVisible(shape.showPasswordVisible);
    connect(showPassword_, &QCheckBox::toggled, this, [this](bool shown) {
        password_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    // textEdited fires only on user edits, not on setText, so only typing marks the password as
    // known again.
    connect(password_, &QLineEdit::textEdited, this, [this] { passwordUnknown_ = false; });
    ssl_ = new QCheckBox("  ssl", broker);
    ssl_->setChecked(values.ssl);
    ssl_->setToolTip("Подключение к серверу MQTT по TLS с проверкой его сертификата");
    caFile_ = new QLineEdit(Q(values.caFile), broker);
    caFile_->setPlaceholderText("доверенные сертификаты системы");
    certFile_ = new QLineEdit(Q(values.certFile), broker);
    certFile_->setPlaceholderText("не нужен");
    keyFile_ = new QLineEdit(Q(values.keyFile), broker);
    connect(ssl_, &QCheckBox::toggled, this, [this](bool on) {
        // PortForSsl rewrites the port text for the new ssl state before the certificate fields
        // change state.
        port_->setText(Q(PortForSsl(S(port_->text()), on)));
        ShowSslFields(on);
    });

    networkServer_ = new QComboBox(broker);
    for (const ServerFormat format : AllServerFormats()) {
        networkServer_->addItem(Q(ServerFormatLabel(format)), Q(ServerFormatName(format)));
        // Selects the stored format. If none matches, the first item stays current, because
        // QComboBox makes the first added item current.
        if (format == values.networkServer) {
            networkServer_->setCurrentIndex(networkServer_->count() - 1);
        }
    }
    networkServer_->setToolTip(
        "Вид сообщений MQTT сервера LoRaWAN; действует со следующего "
        "подключения");

    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_, 1);
    passwordRow->addWidget(showPassword_);
    auto* ouiRow = new QHBoxLayout;
    // The OUI boxes and values.oui are filled index for index over the fixed size of oui_.
    for (std::size_t i = 0; i < oui_.size(); ++i) {
        oui_[i] = new QLineEdit(Q(values.oui[i]), broker);
        oui_[i]->setMaximumWidth(36);
        oui_[i]->setToolTip("Введите значение в HEX виде 00...FF");
        ouiRow->addWidget(oui_[i]);
    }
    auto* standard = new QPushButton("Стандарт", broker);
    connect(standard, &QPushButton::clicked, this, [this] {
        // "Стандарт" overwrites every OUI box with the standard fields.
        const auto fields = StandardOuiFields();
        for (std::size_t i = 0; i < oui_.size(); ++i) {
            oui_[i]->setText(Q(fields[i]));
        }
    });
    ouiRow->addWidget(standard);
    ouiRow->addStretch(1);

    auto* brokerForm = new QFormLayout(broker);
    brokerForm->addRow("Адрес", server_);
    brokerForm->addRow("Порт", port_);
    brokerForm->addRow("Формат сервера", networkServer_);
    brokerForm->addRow("ApplicationID", application_);
    brokerForm->addRow("Логин", login_);
    brokerForm->addRow("Пароль", passwordRow);
    brokerForm->addRow("", ssl_);
    brokerForm->addRow("Сертификат центра (CA)",
                       FileRow(caFile_, "Сертификат центра сертификации сервера MQTT"));
    brokerForm->addRow("Сертификат клиента", FileRow(certFile_, "Сертификат клиента MQTT"));
    brokerForm->addRow("Ключ клиента", FileRow(keyFile_, "Ключ сертификата клиента MQTT"));
    brokerForm->addRow("Организация", ouiRow);
    // Called after the three FileRow calls, so every chooser is already in sslChoosers_ when the
    // fields are enabled or disabled.
    ShowSslFields(values.ssl);

    auto* client = new QGroupBox("Клиент", this);
    clientId_ = new QLineEdit(Q(values.clientId), client);
    auto* clientForm = new QFormLayout(client);
    clientForm->addRow("Идентификатор", clientId_);

    auto* buttons = AcceptRejectRow(this, ok_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(broker);
    layout->addWidget(client);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

QLayout* TFormSetup::FileRow(QLineEdit* field, const QString& caption) {
    auto* row = new QHBoxLayout;
    // The button is parented to the field's parent, the broker group, while the returned layout is
    // added to the form by the caller.
    auto* choose = new QPushButton("...", field->parentWidget());
    choose->setMaximumWidth(32);
    choose->setToolTip(caption);
    connect(choose, &QPushButton::clicked, this, [this, field, caption] {
        const QString file = QFileDialog::getOpenFileName(
            this, caption, field->text(), "Файлы PEM (*.pem *.crt *.key);;Все файлы (*)");
        // Cancelling the dialog returns an empty string, which keeps the old path.
        if (!file.isEmpty()) {
            field->setText(file);
        }
    });
    row->addWidget(field, 1);
    row->addWidget(choose);
    // Registers the button so ShowSslFields can enable or disable it with the fields.
    sslChoosers_.push_back(choose);
    return row;
}

void TFormSetup::ShowSslFields(bool ssl) {
    for (QLineEdit* field : {caFile_, certFile_, keyFile_}) {
        field->setEnabled(ssl);
    }
    for (QPushButton* choose : sslChoosers_) {
        choose->setEnabled(ssl);
    }
}

SetupValues TFormSetup::Values() const {
    SetupValues values;
    values.server = S(server_->text());
    values.port = S(port_->text());
    values.applicationId = S(application_->text());
    values.login = S(login_->text());
    // Left unset while the stored password is unknown.
    if (!passwordUnknown_) {
        values.password = S(password_->text());
    }
    values.clientId = S(clientId_->text());
    for (std::size_t i = 0; i < oui_.size(); ++i) {
        values.oui[i] = S(oui_[i]->text());
    }
    // The combo's data is the format name, which ServerFormatOrLegacy turns back into a format.
    values.networkServer = ServerFormatOrLegacy(S(networkServer_->currentData().toString()));
    values.ssl = ssl_->isChecked();
    values.caFile = S(caFile_->text());
    values.certFile = S(certFile_->text());
    values.keyFile = S(keyFile_->text());
    return values;
}

void TFormSetup::accept() {
    const std::string error = SaveSetupValues(settings_, Values(), secrets_);
    // An empty error text means the save succeeded.
    if (!error.empty()) {
        ShowMessage(this, Q(error), "Ошибка", MessageKind::Error);
        // On error the dialog stays open with the user's input intact.
        return;
    }
    PlacedDialog::accept();
}

}  // namespace nocturna::app
