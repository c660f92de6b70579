#pragma once

#include <functional>

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace nocturna::tools {

// "Загрузка обновления...": what is being fetched and how far it got. "Прервать" closes
// the window, which cancels the transfer; once the transfer has ended the button reads
// "Закрыть".
class TFormUpgradeLoad final : public QDialog {
  public:
    TFormUpgradeLoad(QWidget* owner, const QString& version, std::function<void()> onCancel);

    void ShowProgress(qint64 received, qint64 total);
    void Finished();

    QLabel* TextLabel() const { return text_; }
    QLabel* ProgressLabel() const { return progressText_; }
    QProgressBar* ProgressBar() const { return bar_; }
    QPushButton* Button() const { return button_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> onCancel_;
    bool finished_ = false;
    QLabel* text_;
    QLabel* progressText_;
    QProgressBar* bar_;
    QPushButton* button_;
};

}  // namespace nocturna::tools
