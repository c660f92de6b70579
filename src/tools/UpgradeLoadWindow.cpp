/*
 * A stay-on-top download window: a fixed line naming the version, a percentage label and a bar fed
 * by ShowProgress, and one button that closes the window. Closing before Finished runs the cancel
 * callback once; after Finished the button only closes it.
 */
#include "tools/UpgradeLoadWindow.h"

#include <algorithm>
#include <limits>

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace nocturna::tools {

TFormUpgradeLoad::TFormUpgradeLoad(QWidget* owner, const QString& version,
                                   std::function<void()> onCancel)
    : QDialog(owner), onCancel_(std::move(onCancel)) {
    setObjectName("FormUpgradeLoad");
    setWindowTitle("Загрузка обновления...");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    text_ = new QLabel("Выполняется загрузка обновления программы Kandela  v" + version, this);
    progressText_ = new QLabel("0 %", this);
    progressText_->setAlignment(Qt::AlignCenter);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    // Range 0..1 at value 0 keeps the bar empty until the first ShowProgress with a known size
    // sets the real maximum.
    bar_->setRange(0, 1);
    bar_->setValue(0);
    button_ = new QPushButton("Прервать", this);
    connect(button_, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(progressText_);
    layout->addWidget(bar_);
    layout->addWidget(button_, 0, Qt::AlignCenter);
}

void TFormUpgradeLoad::ShowProgress(qint64 received, qint64 total) {
    // A total of zero or less means the size is not known yet, so the bar and the percentage keep
    // their last values.
    if (total <= 0) {
        return;
    }
    // The bar counts bytes as announced; the download's size limit keeps them in int range.
    constexpr qint64 kLargest = std::numeric_limits<int>::max();
    bar_->setMaximum(static_cast<int>(std::min(total, kLargest)));
    bar_->setValue(static_cast<int>(std::min(received, kLargest)));
    // The percentage uses the unclamped byte counts: 1 048 576 of 4 194 304 gives "25 %".
    progressText_->setText(QString::number(received * 100 / total) + " %");
}

void TFormUpgradeLoad::Finished() {
    finished_ = true;
    button_->setText("Закрыть");
}

void TFormUpgradeLoad::closeEvent(QCloseEvent* event) {
    if (!finished_ && onCancel_) {
        // Set before the callback, so a close that the cancel itself causes does not call it a
        // second time.
        finished_ = true;
        onCancel_();
    }
    QDialog::closeEvent(event);
}

}  // namespace nocturna::tools
