/*
 * Shows the job queue as a scrolling column of framed items. The queue calls CreatePanel once per
 * job and gets back a JobItem, which passes header, status, icon and hint to its JobItemWidget.
 * When the JobItem is destroyed, it orphans, hides and schedules its widget for deletion. Restack
 * reorders the widgets to follow the queue, and Items lists the ones not yet orphaned. Each
 * widget's menu commands reach the queue through a pointer to the area's jobs_ field. They check
 * job_ again after every modal dialog, because the job can end while the dialog is open.
 */
#include "app/JobPanelArea.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "app/ElidedLabel.h"
#include "jobs/BusTask.h"
#include "jobs/BusTaskList.h"
#include "jobs/JobDefaults.h"
#include "ui/ConfirmDialog.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/TextDialog.h"

namespace nocturna::app {
namespace {

// Fixed pixel height of every item, set through setFixedHeight in the item's constructor.
constexpr int kItemHeight = 42;

// The queue's side of an item. The widget outlives it a little: it is deleted from the
// event loop, so a menu or dialog of the item may still be open when the job goes.
class JobItem final : public JobPanel {
  public:
    // The widget belongs to the area's content widget. The JobItem only holds a guarded pointer to
    // it.
    explicit JobItem(JobItemWidget* widget) : widget_(widget) {}
    // Orphaning comes first, so Items and the widget's commands treat the item as gone at once.
    // deleteLater waits until control is back in the event loop, so a menu exec or dialog still
    // running inside one of the widget's methods never returns into a freed object.
    ~JobItem() override {
        if (widget_) {
            widget_->Orphan();
            widget_->hide();
            widget_->deleteLater();
        }
    }

    // Each setter does nothing once widget_ has become null. The QPointer clears itself when the
    // widget is destroyed by any path.
    void SetHeader(std::string_view text) override {
        if (widget_) {
            widget_->Header()->SetFullText(Q(text));
        }
    }
    void SetStatus(std::string_view text) override {
        if (widget_) {
            widget_->Info()->SetFullText(Q(text));
        }
    }
    void SetIcon(JobState state) override {
        if (widget_) {
            widget_->Icon()->setPixmap(JobStateIcon(state));
        }
    }
    void SetHint(std::string_view text) override {
        if (widget_) {
            widget_->setToolTip(Q(text));
        }
    }

    JobItemWidget* Widget() const { return widget_; }

  private:
    QPointer<JobItemWidget> widget_;
};

}  // namespace

// The layout ends with a stretch, so items pack at the top and the stretch takes the leftover
// height. A resizable widget follows the viewport's width; with no horizontal bar, long texts are
// elided instead of scrolled.
JobPanelArea::JobPanelArea(QWidget* parent) : QScrollArea(parent) {
    content_ = new QWidget(this);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(1);
    layout_->addStretch(1);
    setWidget(content_);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Inserting at count() - 1 places the new item just above the trailing stretch, so it goes at the
// bottom. Example: with two items and the stretch, count() is 3 and the new item lands at index 2.
// The widget gets &jobs_ rather than its value, so a queue set later is still seen.
std::unique_ptr<JobPanel> JobPanelArea::CreatePanel(BUS_TASK& job) {
    auto* widget = new JobItemWidget(content_, job, &jobs_);
    layout_->insertWidget(layout_->count() - 1, widget);
    return std::make_unique<JobItem>(widget);
}

// Each live widget is taken out and put back at the next position, so the first slots end up in
// the order of panels. The stretch and any widgets not listed end up after them. A panel whose
// widget is already gone is skipped and takes no position. The static_cast requires that every
// panel came from CreatePanel.
void JobPanelArea::Restack(std::span<JobPanel* const> panels) {
    int position = 0;
    for (JobPanel* panel : panels) {
        JobItemWidget* widget = static_cast<JobItem*>(panel)->Widget();
        if (widget == nullptr) {
            continue;
        }
        layout_->removeWidget(widget);
        layout_->insertWidget(position++, widget);
    }
}

QList<JobItemWidget*> JobPanelArea::Items() const {
    QList<JobItemWidget*> items;
    for (int i = 0; i < layout_->count(); ++i) {
        // The stretch item has no widget, so widget() is null and so is the cast, which drops it.
        // Orphans waiting for deletion are dropped as well.
        auto* widget = dynamic_cast<JobItemWidget*>(layout_->itemAt(i)->widget());
        if (widget != nullptr && !widget->IsOrphan()) {
            items.push_back(widget);
        }
    }
    return items;
}

JobItemWidget::JobItemWidget(QWidget* parent, BUS_TASK& job, BUS_TASK_LIST** jobs)
    : QFrame(parent), job_(&job), jobs_(jobs) {
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(kItemHeight);
    icon_ = new QLabel(this);
    icon_->setFixedSize(16, 16);
    // Long descriptions are cut with "…" and shown whole as a tool tip, so the panel keeps
    // its width and no item is clipped.
    header_ = new ElidedLabel(this);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    info_ = new ElidedLabel(this);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    lines->addWidget(header_);
    lines->addWidget(info_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addLayout(lines, 1);
}

// An orphaned item, or an item shown before SetQueue, gets no menu. Stop and start are offered
// only when the queue allows them. Delete and the two edit entries always appear. exec blocks
// until the menu closes.
void JobItemWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (job_ == nullptr || *jobs_ == nullptr) {
        return;
    }
    QMenu menu(this);
    if (BUS_TASK_LIST::IsStopOffered(*job_)) {
        menu.addAction("Остановить", this, &JobItemWidget::StopJob);
    }
    if (BUS_TASK_LIST::IsStartOffered(*job_)) {
        menu.addAction("Начать выполнение", this, &JobItemWidget::StartJob);
    }
    menu.addSeparator();
    menu.addAction("Удалить", this, &JobItemWidget::DeleteJob);
    menu.addSeparator();
    menu.addAction("Количество попыток", this, &JobItemWidget::EditAttempts);
    menu.addAction("Таймаут", this, &JobItemWidget::EditTimeout);
    menu.exec(event->globalPos());
}

void JobItemWidget::StopJob() {
    if (job_ != nullptr && *jobs_ != nullptr) {
        (*jobs_)->Stop(*job_);
    }
}

void JobItemWidget::StartJob() {
    if (job_ != nullptr && *jobs_ != nullptr) {
        (*jobs_)->StartNow(*job_);
    }
}

void JobItemWidget::DeleteJob() {
    if (job_ == nullptr || *jobs_ == nullptr) {
        return;
    }
    const JobMessage question = DeleteJobQuestion(*job_);
    // Confirm runs a modal loop, during which this widget may be deleted, or the job may end and
    // orphan it. self is checked before job_ is read again.
    const QPointer<JobItemWidget> self(this);
    const bool yes = Confirm(window(), Q(question.text), Q(question.caption));
    // The job may have finished and gone while the question was open.
    if (yes && self && job_ != nullptr) {
        (*jobs_)->Delete(*job_);
    }
}

void JobItemWidget::EditAttempts() {
    if (job_ == nullptr) {
        return;
    }
    const TextPrompt prompt = JobAttemptsPrompt(*job_);
    const QPointer<JobItemWidget> self(this);
    // Same guard as in DeleteJob. The text the operator entered goes to ApplyJobAttempts only when
    // AskText returned a value.
    const auto entry = AskText(window(), Q(prompt.caption), Q(prompt.prompt), Q(prompt.initial));
    if (entry && self && job_ != nullptr) {
        ApplyJobAttempts(*job_, S(*entry));
    }
}

void JobItemWidget::EditTimeout() {
    if (job_ == nullptr) {
        return;
    }
    const TextPrompt prompt = JobTimeoutPrompt(*job_);
    const QPointer<JobItemWidget> self(this);
    // Same guard as in EditAttempts. The entered text is handed to ApplyJobTimeout.
    const auto entry = AskText(window(), Q(prompt.caption), Q(prompt.prompt), Q(prompt.initial));
    if (entry && self && job_ != nullptr) {
        ApplyJobTimeout(*job_, S(*entry));
    }
}

}  // namespace nocturna::app
