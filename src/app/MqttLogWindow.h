#pragma once

#include <cstdint>
#include <functional>

#include <QWidget>

#include "device/LinkSinks.h"
#include "storage/Clock.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace nocturna::app {

// The MQTT traffic of one unit ("Протокол MQTT БУС №"): every message received from the
// unit and every command published to it, as the router and the command sender hand them
// over. Frees itself when closed.
class TFormMqttLog final : public QWidget, public UnitMqttLogSink {
  public:
    TFormMqttLog(QWidget* owner, Clock& clock, std::function<void()> onClosed);

    std::uint32_t Serial() const override;
    void ShowMessage(std::string_view topic, std::string_view payload) override;

    QLineEdit* SerialEdit() const { return serial_; }
    QCheckBox* FollowBox() const { return follow_; }
    QPlainTextEdit* Text() const { return text_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void UpdateCaption();
    void ShowMenu(const QPoint& position);

    Clock& clock_;
    std::function<void()> onClosed_;
    QLineEdit* serial_;
    QCheckBox* follow_;
    QPlainTextEdit* text_;
    bool placed_ = false;
};

}  // namespace nocturna::app
