#pragma once

#include <deque>
#include <optional>

#include <QWidget>

#include "device/LinkSinks.h"

namespace nocturna::app {

// A plain stand-in for the signal graph until the graph window lands: one vertical line
// per sample (RSSI + 128, so 0 means nothing heard), newest on the right, marked samples in
// their colour. It keeps no settings of its own, so section "Graph" stays as it is.
class SignalGraphPlaceholder final : public QWidget, public SignalSink {
  public:
    static constexpr int kRange = 128;

    explicit SignalGraphPlaceholder(QWidget* parent);

    void AddSignalSample(int value, std::optional<Rgb> mark) override;
    std::size_t SampleCount() const { return samples_.size(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Sample {
        int value = 0;
        std::optional<Rgb> mark;
    };

    std::deque<Sample> samples_;
};

}  // namespace nocturna::app
