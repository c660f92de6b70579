#pragma once

#include <memory>
#include <span>

#include <QPointer>
#include <QScrollArea>

#include "jobs/JobPanel.h"

class QLabel;
class QVBoxLayout;

namespace nocturna {
class BUS_TASK_LIST;
}

namespace nocturna::app {

class ElidedLabel;
class JobItemWidget;

// The scrolling job panel of the main window: one 42-pixel item per job, stacked from the
// top in the order of the queue. The queue creates and destroys the items.
class JobPanelArea final : public QScrollArea, public JobArea {
  public:
    explicit JobPanelArea(QWidget* parent);

    // The queue the items' menus act on; set once the queue exists.
    void SetQueue(BUS_TASK_LIST* jobs) { jobs_ = jobs; }

    std::unique_ptr<JobPanel> CreatePanel(BUS_TASK& job) override;
    void Restack(std::span<JobPanel* const> panels) override;

    // The items currently shown, top to bottom.
    QList<JobItemWidget*> Items() const;

  private:
    BUS_TASK_LIST* jobs_ = nullptr;
    QWidget* content_;
    QVBoxLayout* layout_;
};

// One job's item: state picture, header line, information line, hint.
class JobItemWidget final : public QFrame {
  public:
    JobItemWidget(QWidget* parent, BUS_TASK& job, BUS_TASK_LIST** jobs);

    ElidedLabel* Header() const { return header_; }
    ElidedLabel* Info() const { return info_; }
    QLabel* Icon() const { return icon_; }
    // The job has gone; the item only waits to be deleted.
    void Orphan() { job_ = nullptr; }
    bool IsOrphan() const { return job_ == nullptr; }

    // The popup menu's commands, as the menu runs them.
    void StopJob();
    void StartJob();
    void DeleteJob();
    void EditAttempts();
    void EditTimeout();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    BUS_TASK* job_;
    BUS_TASK_LIST** jobs_;
    QLabel* icon_;
    ElidedLabel* header_;
    ElidedLabel* info_;
};

}  // namespace nocturna::app
