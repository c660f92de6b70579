/*
 * The status bar has four text panels on the left and a red alarm label held at the right end.
 * ShowReadout and Tick form a count-down that empties panel 2 once kTransientTicks ticks have
 * passed since the last readout. Any mouse press is handled by the base class first and then
 * passed to onClick.
 */
#include "app/MainStatusBar.h"

#include <QLabel>
#include <QMouseEvent>

namespace nocturna::app {

MainStatusBar::MainStatusBar(QWidget* parent, std::function<void()> onClick)
    : QStatusBar(parent), onClick_(std::move(onClick)) {
    // These are minimum widths. The last panel gets stretch factor 1 and fills the rest: for i =
    // 3, 3 + 1 equals 4.
    static constexpr std::array<int, kPanels> kWidths = {200, 200, 250, 50};
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setMinimumWidth(kWidths[i]);
        panels_[i]->setFrameShape(QFrame::StyledPanel);
        addWidget(panels_[i], i + 1 == panels_.size() ? 1 : 0);
    }
    // As a permanent widget, the alarm label stays at the far right. It remains hidden until a
    // nonzero count arrives.
    alarms_ = new QLabel(this);
    alarms_->setFrameShape(QFrame::StyledPanel);
    alarms_->setStyleSheet("QLabel { color: white; background: rgb(200, 0, 0); padding: 0 6px; }");
    alarms_->hide();
    addPermanentWidget(alarms_);
}

void MainStatusBar::SetAlarmCount(std::size_t active) {
    // Example: a count of 3 shows "Аварий: 3". A count of 0 empties and hides the label.
    alarms_->setText(active == 0 ? QString() : "Аварий: " + QString::number(active));
    alarms_->setVisible(active != 0);
}

QString MainStatusBar::AlarmText() const {
    return alarms_->text();
}

void MainStatusBar::SetText(int panel, const QString& text) {
    // An index outside 0 to 3 is ignored here. Text returns an empty string for it.
    if (panel >= 0 && panel < kPanels) {
        panels_[static_cast<std::size_t>(panel)]->setText(text);
    }
}

QString MainStatusBar::Text(int panel) const {
    if (panel < 0 || panel >= kPanels) {
        return {};
    }
    return panels_[static_cast<std::size_t>(panel)]->text();
}

void MainStatusBar::ShowReadout(const QString& text) {
    SetText(2, text);
    // Each new readout restarts the full count-down.
    readoutTicks_ = kTransientTicks;
}

void MainStatusBar::Tick() {
    // A value of 0 means no count-down is running. Example: after ShowReadout, the 50th Tick
    // clears panel 2. Text put into panel 2 through SetText alone is never cleared.
    if (readoutTicks_ > 0 && --readoutTicks_ == 0) {
        SetText(2, {});
    }
}

void MainStatusBar::mousePressEvent(QMouseEvent* event) {
    QStatusBar::mousePressEvent(event);
    if (onClick_) {
        onClick_();
    }
}

}  // namespace nocturna::app
