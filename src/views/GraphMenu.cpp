/*
 * Builds the strip chart's popup menu and applies each choice to the frame's look. Every colour,
 * number, gradient and kind item edits the look through Change, which copies the frame's current
 * look, edits the copy and hands it back with SetLook. The colour and number helpers take a member
 * pointer into GraphLook, so one lambda shape serves every field. ShowCurrent runs as the menu
 * opens and re-marks the gradient switch and kind items from the look at that moment.
 */
#include "views/GraphMenu.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QInputDialog>

#include "storage/NumberText.h"
#include "views/FrameGraph.h"
#include "views/QtColour.h"

namespace nocturna::views {
namespace {

// Both line-count items share this prompt.
const QString kLinesPrompt = QStringLiteral("Укажите количество линий");

}  // namespace

// The items appear in the order they are added here.
GraphMenu::GraphMenu(TFrameGraph& frame) : QMenu(&frame), frame_(frame) {
    connect(addAction("Очистить"), &QAction::triggered, this, [this] { frame_.Clear(); });
    addSeparator();
    AddColourItem("Цвет фона", &GraphLook::background);
    gradient_ = addAction("Использовать градиентную заливку");
    gradient_->setCheckable(true);
    // The switch flips the look's current value rather than reading the action's check state, so
    // ShowCurrent's marking and the stored value cannot disagree.
    connect(gradient_, &QAction::triggered, this,
            [this] { Change([](GraphLook& look) { look.useGradient = !look.useGradient; }); });
    AddColourItem("Цвет градиентной заливки", &GraphLook::gradient);
    AddKindItems();
    AddColourItem("Цвет заливки снизу", &GraphLook::fill);
    AddNumberItem("Количество горизонтальных линий", "Линий по горизонтали", kLinesPrompt,
                  &GraphLook::horizontalLines);
    AddNumberItem("Количество вертикальных линий", "Линий по вертикали", kLinesPrompt,
                  &GraphLook::verticalLines);
    AddNumberItem("Количество подписей по горизонтали", "Количество подписей по горизонтали",
                  "Укажите количество подписей", &GraphLook::labels);
    AddNumberItem("Толщина пера графика", "Введите число 1-3 (рекомендуется 1)",
                  "Укажите толщину пера", &GraphLook::penWidth);
    AddColourItem("Цвет линии графика", &GraphLook::graph);
    AddColourItem("Цвет фона текста", &GraphLook::textBackground);
    AddColourItem("Цвет текста", &GraphLook::text);
    AddColourItem("Цвет рамки текста", &GraphLook::textFrame);
    AddColourItem("Цвет осей графика", &GraphLook::axes);
    // The marks are refreshed each time the menu opens rather than kept in step on every change.
    connect(this, &QMenu::aboutToShow, this, &GraphMenu::ShowCurrent);
}

void GraphMenu::AddKindItems() {
    QMenu* kinds = addMenu("Вид графика");
    // The group is parented to the submenu, so it is destroyed with it.
    kinds_ = new QActionGroup(kinds);
    // A kind from the settings file that is none of these leaves all three unmarked.
    kinds_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    const std::pair<const char*, GraphKind> items[] = {
        {"Линия", GraphKind::Line},
        {"Заливка снизу", GraphKind::FillBelow},
        {"Вертикальные линии", GraphKind::VerticalLines},
    };
    // A named copy, not a structured binding: clang before 16 cannot capture a binding.
    for (const auto& entry : items) {
        const GraphKind kind = entry.second;
        QAction* item = kinds->addAction(entry.first);
        item->setCheckable(true);
        // The kind is stored as an int so ShowCurrent can compare it directly with look.kind.
        item->setData(static_cast<int>(kind));
        kinds_->addAction(item);
        connect(item, &QAction::triggered, this, [this, kind] {
            Change([kind](GraphLook& look) { look.kind = static_cast<std::int32_t>(kind); });
        });
    }
}

void GraphMenu::AddColourItem(const QString& text, Colour GraphLook::*field) {
    connect(addAction(text), &QAction::triggered, this, [this, field] {
        // The dialog opens on the field's current colour. A cancelled dialog returns an invalid
        // colour, and the look is left unchanged.
        const QColor chosen = QColorDialog::getColor(ToQColor(frame_.Look().*field), &frame_);
        if (chosen.isValid()) {
            // Capturing by reference is enough here because Change calls the edit before this
            // lambda returns.
            Change([&](GraphLook& look) { look.*field = FromQColor(chosen); });
        }
    });
}

void GraphMenu::AddNumberItem(const QString& text, const QString& title, const QString& prompt,
                              std::int32_t GraphLook::*field) {
    connect(addAction(text), &QAction::triggered, this, [this, title, prompt, field] {
        bool ok = false;
        // The dialog is prefilled with the field's current value, and `ok` stays false when the
        // dialog is cancelled.
        const QString answer = QInputDialog::getText(&frame_, title, prompt, QLineEdit::Normal,
                                                     QString::number(frame_.Look().*field), &ok);
        if (ok) {
            // Whatever ParseLeadingInt yields is stored as it is. For the pen width, PaintSamples
            // clamps the stored value to 1..64 when drawing.
            const std::int32_t number = ParseLeadingInt(answer.toStdString());
            Change([&](GraphLook& look) { look.*field = number; });
        }
    });
}

// The whole look is replaced in a single SetLook call, even when only one field changes.
void GraphMenu::Change(const std::function<void(GraphLook&)>& edit) {
    GraphLook look = frame_.Look();
    edit(look);
    frame_.SetLook(look);
}

void GraphMenu::ShowCurrent() {
    gradient_->setChecked(frame_.Look().useGradient);
    for (QAction* item : kinds_->actions()) {
        // A stored kind that matches none of the three items leaves every item unchecked.
        item->setChecked(item->data().toInt() == frame_.Look().kind);
    }
}

}  // namespace nocturna::views
