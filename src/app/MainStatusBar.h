#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include <QStatusBar>

class QLabel;

namespace nocturna::app {

// The main window's status bar: 0 connection activity, 1 counters, 2 the graph's
// transient readouts, 3 the selected unit's last packet. A click anywhere on it is passed
// on (the statistics box).
class MainStatusBar final : public QStatusBar {
  public:
    static constexpr int kPanels = 4;
    static constexpr int kTransientTicks = 50;  // 100 ms ticks: 5 s

    MainStatusBar(QWidget* parent, std::function<void()> onClick);

    void SetText(int panel, const QString& text);
    QString Text(int panel) const;
    // Panel 2, emptied kTransientTicks timer ticks after the last readout.
    void ShowReadout(const QString& text);
    // One 100 ms tick of the readout count-down.
    void Tick();
    // The count of active alarms, at the bar's right end; hidden while there is none.
    void SetAlarmCount(std::size_t active);
    QString AlarmText() const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::function<void()> onClick_;
    std::array<QLabel*, kPanels> panels_{};
    QLabel* alarms_ = nullptr;
    int readoutTicks_ = 0;
};

}  // namespace nocturna::app
