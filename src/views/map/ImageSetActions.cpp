/*
 * Carries out the set tabs' commands directly on the folders of the browser's kind. Each command
 * walks a chain of dialogs and returns false at any cancel or failure, true once the disk changed.
 * Create and change run the kind's editor and write its content; change also reloads that set in
 * the shared cache. Delete asks first, then removes the folder. Clone asks for a name until it is
 * allowed and free, then copies the files. None of them touches the browser, so its list stays as
 * it was until the caller rebuilds.
 */
#include "views/map/ImageSetActions.h"

#include <algorithm>
#include <system_error>

#include "map/ImageSetFolders.h"
#include "map/ImageSetIni.h"
#include "map/images/ImageLists.h"
#include "storage/FileUtils.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "ui/TextDialog.h"
#include "views/map/FormImageSet.h"
#include "views/map/ImageSetBrowser.h"

namespace nocturna::app {
namespace {

const QString kErrorTitle = "Ошибка";

// The error_code overload makes an unreadable path count as absent instead of throwing.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

void WriteFailed(QWidget* owner, const std::filesystem::path& folder) {
    ShowMessage(owner, "Не удалось записать набор картинок:\n" + Q(folder.string()), kErrorTitle,
                MessageKind::Error);
}

// The typed name made into a set name: asked again while it begins with a digit or is taken.
// None when the operator cancels or leaves nothing.
std::optional<std::string> NewSetName(QWidget* owner, const ImageSetBrowser& sets,
                                      std::string typed) {
    // Taken names come from the browser's list, not from disk. A folder made since the last
    // rebuild is therefore not counted as taken.
    const std::vector<std::string> taken = sets.Names();
    for (;;) {
        // Cleaning happens on every round, so retyped text is cleaned too, and the cleaned form is
        // what the question shows back.
        const std::string name = CleanImageSetName(typed);
        QString prompt;
        if (StartsWithDigit(name)) {
            prompt = "Первый символ не может быть цифрой...";
        } else if (std::find(taken.begin(), taken.end(), name) != taken.end()) {
            prompt = "Набор уже существует...";
        } else {
            // An empty cleaned name ends with none instead of asking again. The editor's accepted
            // content is then not written.
            return name.empty() ? std::nullopt : std::optional<std::string>(name);
        }
        const auto again = AskText(owner, "Имя набора картинок", prompt, Q(name));
        if (!again) {
            return std::nullopt;
        }
        typed = S(*again);
    }
}

}  // namespace

bool CreateImageSet(QWidget* owner, const ImageSetBrowser& sets) {
    const std::unique_ptr<ImageSetEditor> editor = MakeImageSetEditor(owner, sets.Kind());
    if (editor->exec() != QDialog::Accepted) {
        return false;
    }
    // The name is asked for only after the editor's OK, and the editor's own name is the first
    // proposal.
    const auto name = NewSetName(owner, sets, editor->Name());
    if (!name) {
        return false;
    }
    if (!WriteImageSet(sets.KindFolder(), *name, editor->Content())) {
        // The message shows the joined path of the kind folder and the new name.
        WriteFailed(owner, sets.KindFolder() / *name);
        return false;
    }
    return true;
}

bool ChangeImageSet(QWidget* owner, const ImageSetBrowser& sets, IMAGE_LISTS& cache) {
    const std::filesystem::path folder = sets.SelectedFolder();
    if (folder.empty()) {
        return false;
    }
    // A selected folder without its ini file is refused before the editor opens.
    const std::filesystem::path ini = folder / std::string(kImageSetIniName);
    if (!Exists(ini)) {
        ShowMessage(owner, "Не найден файл:\n" + Q(ini.string()), kErrorTitle, MessageKind::Error);
        return false;
    }
    const std::unique_ptr<ImageSetEditor> editor = MakeImageSetEditor(owner, sets.Kind());
    editor->OpenSet(folder);
    if (editor->exec() != QDialog::Accepted) {
        return false;
    }
    // The set keeps its folder name. The editor's name is not used here, so a change cannot rename
    // a set.
    const std::string name = folder.filename().string();
    if (!ReplaceImageSet(sets.KindFolder(), name, editor->Content())) {
        WriteFailed(owner, folder);
        return false;
    }
    // Reached only after a successful replace, keyed by the folder name and the browser's kind.
    cache.Reload(name, sets.Kind());
    return true;
}

bool DeleteImageSet(QWidget* owner, const ImageSetBrowser& sets) {
    const std::filesystem::path folder = sets.SelectedFolder();
    // An empty path means nothing is selected. A folder gone since the last rebuild is skipped
    // without a message.
    if (folder.empty() || !Exists(folder)) {
        return false;
    }
    if (!Confirm(
            owner,
            "Действительно удалить набор картинок:\n" + Q(folder.filename().string()) + " ?...",
            "Внимание")) {
        return false;
    }
    DeleteFolder(folder);
    return true;
}

bool CloneImageSet(QWidget* owner, const ImageSetBrowser& sets) {
    const std::filesystem::path from = sets.SelectedFolder();
    if (from.empty() || !Exists(from)) {
        return false;
    }
    // Example: cloning "Street" proposes "Street_1".
    QString proposed = Q(from.filename().string()) + "_1";
    for (;;) {
        const auto typed =
            AskText(owner, "Клонирование набора", "Введите имя нового набора", proposed);
        if (!typed) {
            return false;
        }
        // The text is trimmed, and text that is empty after trimming cancels just like the Cancel
        // button.
        const QString name = typed->trimmed();
        if (name.isEmpty()) {
            return false;
        }
        // After a refusal, the last typed name becomes the next proposal, so the operator edits it
        // rather than retyping.
        proposed = name;
        // The name is taken as typed; one that would leave the kind's folder is refused too.
        if (!IsImageSetFolderName(S(name))) {
            ShowMessage(owner, "Недопустимое имя набора...", kErrorTitle, MessageKind::Error);
            continue;
        }
        // Unlike create, this checks the target on disk, not in the browser's list.
        const std::filesystem::path to = sets.KindFolder() / S(name);
        if (Exists(to)) {
            ShowMessage(owner, "Набор уже существует...", kErrorTitle, MessageKind::Error);
            continue;
        }
        CopyFolderFiles(from, to);
        return true;
    }
}

}  // namespace nocturna::app
