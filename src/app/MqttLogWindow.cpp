/*
 * A top-level window that logs the MQTT traffic of one unit, chosen by the serial typed in its
 * bar. The constructor builds the bar and a read-only text view, then restores the serial and the
 * "follow" tick from settings when a store exists. Whoever routes traffic calls Serial() to pick
 * the window and ShowMessage() to append a timestamped entry. The first show loads the saved
 * placement. Closing saves the serial, the tick and the placement, runs the onClosed callback, and
 * then the window deletes itself.
 */
#include "app/MqttLogWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "console/MqttLogText.h"
#include "storage/NumberText.h"
#include "storage/Settings.h"
#include "storage/SettingsCatalogue.h"
#include "ui/FormPlacement.h"
#include "ui/QtText.h"

namespace nocturna::app {
namespace {

// A topic ending in this suffix is logged as a command published to the unit; any other topic is
// logged as a message received from it.
constexpr std::string_view kTxSuffix = "/tx";

}  // namespace

TFormMqttLog::TFormMqttLog(QWidget* owner, Clock& clock, std::function<void()> onClosed)
    : QWidget(owner, Qt::Window), clock_(clock), onClosed_(std::move(onClosed)) {
    setObjectName("FormMqttLog");
    // The window is freed after it closes, so the owner must drop its pointer when onClosed fires
    // from closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 420);
    serial_ = new QLineEdit(this);
    serial_->setMaximumWidth(110);
    follow_ = new QCheckBox("Показывать последнюю запись", this);
    auto* clear = new QPushButton("Очистить", this);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Past this many blocks, QPlainTextEdit drops the oldest ones from the top, so a long session
    // keeps only the most recent lines.
    text_->setMaximumBlockCount(100000);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel("БУС№", this));
    bar->addWidget(serial_);
    bar->addWidget(follow_);
    bar->addStretch(1);
    bar->addWidget(clear);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(text_, 1);

    // With no settings store, the serial box shows "0" and the follow box stays unticked.
    if (const TFastIniFile* store = Settings()) {
        serial_->setText(QString::number(Read(*store, settings::kMqttLogSerNum)));
        follow_->setChecked(Read(*store, settings::kMqttLogLast));
    } else {
        serial_->setText("0");
    }
    UpdateCaption();
    // The caption follows every edit of the serial box, so it always names the unit the text
    // currently parses to.
    connect(serial_, &QLineEdit::textChanged, this, [this] { UpdateCaption(); });
    connect(clear, &QPushButton::clicked, text_, &QPlainTextEdit::clear);
    connect(text_, &QPlainTextEdit::customContextMenuRequested, this, &TFormMqttLog::ShowMenu);
}

std::uint32_t TFormMqttLog::Serial() const {
    // Read from the box on each call, so routing follows the number as typed even before the
    // window is closed and saved.
    return static_cast<std::uint32_t>(ParseLeadingInt(S(serial_->text())));
}

void TFormMqttLog::ShowMessage(std::string_view topic, std::string_view payload) {
    const bool published = topic.ends_with(kTxSuffix);
    const LocalDateTime now = clock_.LocalNow();
    const MqttLogEntry entry = published ? MqttLogPublishedEntry(now, topic, payload)
                                         : MqttLogReceivedEntry(now, topic, payload);
    // The block count before appending is used as the number of the entry's first block. For
    // example, with 10 blocks already present, a three-line entry fills blocks 10 to 12 and the
    // cursor goes to block 10, so the top of the entry comes into view rather than its end.
    const int firstLine = text_->document()->blockCount();
    for (const std::string& line : entry) {
        text_->appendPlainText(Q(line));
    }
    if (follow_->isChecked()) {
        const QTextBlock block = text_->document()->findBlockByNumber(firstLine);
        QTextCursor cursor(block);
        text_->setTextCursor(cursor);
        text_->ensureCursorVisible();
    }
}

void TFormMqttLog::UpdateCaption() {
    setWindowTitle(Q(MqttLogCaption(ParseLeadingInt(S(serial_->text())))));
}

void TFormMqttLog::ShowMenu(const QPoint& position) {
    QMenu menu(this);
    QAction* onTop = menu.addAction("Поверх остальных окон");
    onTop->setCheckable(true);
    // The checkmark mirrors the window's current stay-on-top flag, so choosing the item toggles
    // it.
    onTop->setChecked(windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    if (menu.exec(text_->viewport()->mapToGlobal(position)) == onTop) {
        // Changing a window flag hides the widget in Qt, so show() is needed to bring the window
        // back.
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop->isChecked());
        show();
    }
}

void TFormMqttLog::showEvent(QShowEvent* event) {
    // The placement is loaded on the first show only, so hiding and re-showing the window keeps
    // wherever the user moved it.
    if (!placed_) {
        placed_ = true;
        LoadFormPlacement(*this);
    }
    QWidget::showEvent(event);
}

void TFormMqttLog::closeEvent(QCloseEvent* event) {
    // Settings are written before onClosed runs and before the base class lets the window be
    // deleted.
    if (TFastIniFile* store = Settings()) {
        Write(*store, settings::kMqttLogSerNum, ParseLeadingInt(S(serial_->text())));
        Write(*store, settings::kMqttLogLast, follow_->isChecked());
    }
    SaveFormPlacement(*this);
    if (onClosed_) {
        onClosed_();
    }
    QWidget::closeEvent(event);
}

}  // namespace nocturna::app
