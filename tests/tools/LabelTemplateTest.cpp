// The label template: the built-in label, its text format written and read back, what a
// damaged file gives, the template file in the data folder, and the Code 39 bars from zint.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "support/TempDir.h"
#include "tools/labels/Code39Pattern.h"
#include "tools/labels/LabelTemplate.h"
#include "tools/labels/LabelTemplateFile.h"
#include "tools/labels/LabelTemplateText.h"

using namespace nocturna;
using nocturna::testing::TempDir;

namespace {

// Writes the bytes as given, in binary mode, so tests can plant damaged or foreign files under the
// template's name.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Reads the whole file in binary mode, so line ends come back exactly as written.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A template that uses every field with values other than the defaults.
LabelTemplate EveryField() {
    LabelTemplate label;
    label.page = {100.5, 40.25, 1.0, 2.0, 3.0, 4.0, false};
    // Quotes and Cyrillic text in the printer name must pass through the writer's quoting and come
    // back unchanged.
    label.printer = "Принтер \"этикеток\" №2";
    LabelObject frame;
    frame.kind = LabelObjectKind::Rectangle;
    frame.name = "Рамка";
    // A negative position is accepted, unlike a negative size, and the round trip depends on that.
    frame.x = -1.5;
    frame.y = 0.1;
    frame.width = 20;
    frame.height = 7.75;
    frame.fill = "#FFEEDD";
    frame.frame = "#000000";
    LabelObject text;
    text.kind = LabelObjectKind::Text;
    text.name = "MemoName";
    // A newline, a tab and a backslash in the text have to go through the writer's escapes and
    // read back unchanged.
    text.text = "Строка 1\nстрока\t2 \\ конец";
    text.font = {"DejaVu Serif", 11.5, true, true};
    text.align = LabelAlign::Right;
    LabelObject barcode;
    barcode.kind = LabelObjectKind::Barcode;
    barcode.name = "BarCode";
    barcode.text = "ABC-123";
    barcode.align = LabelAlign::Center;
    barcode.barcode = {2.5, 0.7, false, true};
    // One object of each of the three kinds, in an order the round trip must keep.
    label.objects = {frame, text, barcode};
    return label;
}

}  // namespace

TEST(LabelTemplate, BuiltinLabelIsTheDocumentedOne) {
    // The values checked here are also what a missing or damaged template file falls back to in
    // the file tests below.
    const LabelTemplate label = BuiltinLabelTemplate();
    EXPECT_EQ(label.page.width, 89.0);
    EXPECT_EQ(label.page.height, 36.0);
    EXPECT_TRUE(label.page.landscape);
    EXPECT_EQ(label.page.marginLeft, 5.0);
    EXPECT_EQ(label.page.marginBottom, 5.0);
    EXPECT_EQ(label.printer, "DYMO LabelWriter 400");
    ASSERT_EQ(label.objects.size(), 3u);
    EXPECT_EQ(label.objects[0].kind, LabelObjectKind::Rectangle);
    EXPECT_EQ(label.objects[0].fill, "#ffffff");
    // FindLabelObject gives null when no object has the name, hence the ASSERT before each
    // dereference.
    const LabelObject* name = FindLabelObject(label, "MemoName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->font.family, "Arial");
    EXPECT_EQ(name->font.size, 16.0);
    EXPECT_EQ(name->align, LabelAlign::Center);
    EXPECT_EQ(name->text, "Название");
    const LabelObject* code = FindLabelObject(label, "BarCode");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->kind, LabelObjectKind::Barcode);
    EXPECT_EQ(code->align, LabelAlign::Center);
    EXPECT_EQ(code->barcode.ratio, 2.0);
    EXPECT_EQ(code->barcode.zoom, 1.4);
    EXPECT_EQ(code->text, "0000000000001");
}

TEST(LabelTemplate, TextsGoOnlyToObjectsOfThatName) {
    LabelTemplate label = BuiltinLabelTemplate();
    // Only a full name matches: "Memo" is a prefix of "MemoName" and sets nothing.
    EXPECT_TRUE(SetLabelObjectText(label, "MemoName", "БУС 010203"));
    EXPECT_FALSE(SetLabelObjectText(label, "Memo", "x"));
    EXPECT_EQ(FindLabelObject(label, "MemoName")->text, "БУС 010203");
    // Removing the third object, the barcode, leaves no object named BarCode; the copy then shows
    // that a failed set changes nothing.
    label.objects.erase(label.objects.begin() + 2);
    const LabelTemplate before = label;
    EXPECT_FALSE(SetLabelObjectText(label, "BarCode", "12345"));
    EXPECT_EQ(label, before);
}

TEST(LabelTemplateText, WrittenTemplatesReadBackEqual) {
    // The default LabelTemplate is included so a template with no objects also round-trips.
    for (const LabelTemplate& original : {BuiltinLabelTemplate(), EveryField(), LabelTemplate{}}) {
        const std::string text = WriteLabelTemplate(original);
        LabelTemplate read;
        // A stray object placed first shows that parsing replaces the objects list rather than
        // appending to it.
        read.objects.push_back({});
        LabelParseError error;
        ASSERT_TRUE(ParseLabelTemplate(text, read, error)) << error.Text() << "\n" << text;
        EXPECT_EQ(read, original) << text;
        // Writing what was read gives the same text byte for byte, so the writer's output for a
        // given template is fixed.
        EXPECT_EQ(WriteLabelTemplate(read), text);
    }
}

TEST(LabelTemplateText, ReadsAHandWrittenFile) {
    // CRLF line ends, a comment, a blank line and spaces around a line are all accepted, and
    // values may be quoted or bare.
    const std::string text =
        "# a label\r\n"
        "\r\n"
        "nocturna-label 1\r\n"
        "page width=50 height=30\r\n"
        "   text name=\"MemoName\" x=1 y=2 width=48 height=6 text=\"Тип\"   \r\n"
        "barcode name=BarCode width=48 height=20 zoom=2\r\n";
    LabelTemplate label;
    LabelParseError error;
    ASSERT_TRUE(ParseLabelTemplate(text, label, error)) << error.Text();
    EXPECT_EQ(label.page.width, 50.0);
    EXPECT_EQ(label.page.marginTop, 5.0);  // not given: the default
    EXPECT_TRUE(label.printer.empty());
    ASSERT_EQ(label.objects.size(), 2u);
    EXPECT_EQ(label.objects[0].text, "Тип");
    EXPECT_EQ(label.objects[0].y, 2.0);
    EXPECT_EQ(label.objects[1].name, "BarCode");
    EXPECT_EQ(label.objects[1].barcode.zoom, 2.0);
    // ratio was not given, so 2.0 is its default, the same as in the built-in barcode.
    EXPECT_EQ(label.objects[1].barcode.ratio, 2.0);
}

// One refused input: the line the error must report, 0 for faults found in the whole text rather
// than in one line, and a piece of the Russian message it must contain.
struct BadCase {
    const char* name;
    std::string text;
    std::size_t line;
    const char* messagePart;
};

class LabelTemplateBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(LabelTemplateBadInput, IsRefusedWithItsLineAndTheTemplateUntouched) {
    const BadCase& bad = GetParam();
    LabelTemplate label = EveryField();
    const LabelTemplate before = label;
    LabelParseError error;
    // The template is filled beforehand, so any partial write by a failed parse would break the
    // equality below.
    EXPECT_FALSE(ParseLabelTemplate(bad.text, label, error));
    EXPECT_EQ(error.line, bad.line) << error.Text();
    EXPECT_NE(error.message.find(bad.messagePart), std::string::npos) << error.Text();
    EXPECT_EQ(label, before);
}

const std::string kHead = "nocturna-label 1\npage width=89 height=36\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTemplateBadInput,
    ::testing::Values(
        BadCase{"empty", "", 0, "пуст"}, BadCase{"only comments", "# nothing\n\n", 0, "пуст"},
        BadCase{"not a template", "[Report]\nVersion=6\n", 1, "не шаблон"},
        BadCase{"newer version", "nocturna-label 2\n", 1, "новее"},
        BadCase{"bad version", "nocturna-label one\n", 1, "версии"},
        BadCase{"no page", "nocturna-label 1\ntext width=1 height=1\n", 0, "page"},
        BadCase{"page twice", kHead + "page width=10 height=10\n", 3, "дважды"},
        BadCase{"unknown line", kHead + "circle width=1 height=1\n", 3, "circle"},
        BadCase{"unknown key", kHead + "text width=1 height=1 colour=red\n", 3, "colour"},
        BadCase{"rectangle has no text", kHead + "rectangle width=1 height=1 text=x\n", 3, "text"},
        BadCase{"key twice", kHead + "text width=1 width=2 height=1\n", 3, "дважды"},
        BadCase{"missing size", kHead + "text x=1 height=1\n", 3, "width"},
        BadCase{"not a number", kHead + "text width=1,5 height=1\n", 3, "не число"},
        BadCase{"not finite", kHead + "text width=nan height=1\n", 3, "не число"},
        BadCase{"infinite", kHead + "text width=inf height=1\n", 3, "не число"},
        BadCase{"too large", kHead + "text width=1e300 height=1\n", 3, "пределов"},
        BadCase{"negative size", kHead + "text width=-1 height=1\n", 3, "пределов"},
        BadCase{"font size zero", kHead + "text width=1 height=1 size=0\n", 3, "пределов"},
        BadCase{"ratio below two", kHead + "barcode width=1 height=1 ratio=1\n", 3, "пределов"},
        BadCase{"zoom zero", kHead + "barcode width=1 height=1 zoom=0\n", 3, "пределов"},
        BadCase{"bad flag", kHead + "text width=1 height=1 bold=1\n", 3, "yes"},
        BadCase{"bad align", kHead + "text width=1 height=1 align=middle\n", 3, "align"},
        BadCase{"bad colour", kHead + "rectangle width=1 height=1 fill=red\n", 3, "#rrggbb"},
        BadCase{"open quote", kHead + "text width=1 height=1 text=\"abc\n", 3, "кавычки"},
        BadCase{"bad escape", kHead + "text width=1 height=1 text=\"a\\q\"\n", 3, "escape"},
        BadCase{"quote in bare value", kHead + "text width=1 height=1 name=a\"b\n", 3, "кавычки"},
        BadCase{"no equals sign", kHead + "text width\n", 3, "ключ=значение"},
        BadCase{"margins eat the page",
                "nocturna-label 1\npage width=10 height=10 left=5 right=5\n", 2, "поля"},
        BadCase{"text too long",
                kHead + "text width=1 height=1 text=\"" + std::string(5000, 'a') + "\"\n", 3,
                "длинное"},
        BadCase{"not UTF-8", kHead + "text width=1 height=1 text=\"\xcf\xf0\xe8\"\n", 0, "UTF-8"},
        BadCase{"truncated UTF-8", kHead + "text width=1 height=1 text=\"\xd0", 0, "UTF-8"},
        BadCase{"too many objects",
                [] {
                    std::string text = kHead;
                    for (std::size_t i = 0; i <= kMaxLabelObjects; ++i) {
                        text += "text width=1 height=1\n";
                    }
                    return text;
                }(),
                kMaxLabelObjects + 3, "объектов"},
        BadCase{"file too large", kHead + std::string(kMaxLabelFileBytes, '#'), 0, "больше"}),
    [](const ::testing::TestParamInfo<BadCase>& row) {
        // gtest parameter names may hold only letters, digits and underscores, so every other
        // character, spaces included, becomes '_'.
        std::string name = row.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST(LabelTemplateFile, MissingFileGivesTheBuiltinLabel) {
    TempDir dir;
    LabelTemplate label;
    std::string error;
    // An absent file gives Builtin, not Failed, and no error text.
    EXPECT_EQ(LoadLabelTemplate(LabelTemplatePath(dir.Path()), label, error), LabelLoad::Builtin);
    EXPECT_EQ(label, BuiltinLabelTemplate());
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(LabelTemplatePath(dir.Path()).filename(), "Barcode.fr3");
}

TEST(LabelTemplateFile, SavedFileLoadsBackAndRemovingItRestoresTheBuiltinLabel) {
    TempDir dir;
    const auto file = LabelTemplatePath(dir.Path());
    std::string error;
    ASSERT_TRUE(SaveLabelTemplate(file, EveryField(), error)) << error;
    // The first 17 bytes are the header "nocturna-label 1" and its newline, so the saved file is
    // in the text format read above.
    EXPECT_EQ(ReadFile(file).substr(0, 17), "nocturna-label 1\n");
    LabelTemplate label;
    EXPECT_EQ(LoadLabelTemplate(file, label, error), LabelLoad::File);
    EXPECT_EQ(label, EveryField());
    EXPECT_TRUE(RemoveLabelTemplate(file, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(LoadLabelTemplate(file, label, error), LabelLoad::Builtin);
    EXPECT_EQ(label, BuiltinLabelTemplate());
    // Removing a file that is not there is no failure.
    EXPECT_TRUE(RemoveLabelTemplate(file, error));
}

TEST(LabelTemplateFile, DamagedFileGivesTheBuiltinLabelAndTheReason) {
    TempDir dir;
    const auto file = LabelTemplatePath(dir.Path());
    WriteFile(file, "nocturna-label 1\npage width=89 height=36\ntext width=oops height=1\n");
    LabelTemplate label = EveryField();
    std::string error;
    EXPECT_EQ(LoadLabelTemplate(file, label, error), LabelLoad::Failed);
    EXPECT_EQ(label, BuiltinLabelTemplate());
    EXPECT_NE(error.find("Barcode.fr3: строка 3"), std::string::npos) << error;
    // A file of another program under the same name (FastReport's XML) is refused alike.
    WriteFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"4\">\n");
    // The XML's first line fails the header check, as in the "not a template" case.
    EXPECT_EQ(LoadLabelTemplate(file, label, error), LabelLoad::Failed);
    EXPECT_NE(error.find("не шаблон"), std::string::npos) << error;
}

// Something other than a file under the template's name is refused at once with the
// reason; a FIFO used to keep the label window waiting for a writer for ever.
TEST(LabelTemplateFile, AFolderOrAFifoInsteadOfTheFileIsRefusedAtOnce) {
    struct Case {
        const char* name;
        void (*make)(const std::filesystem::path&);
    };
    // mkfifo makes a named pipe; opening one for reading blocks until a writer appears, which the
    // timeout below detects.
    const Case cases[] = {
        {"folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
        {"FIFO", [](const std::filesystem::path& at) { ::mkfifo(at.c_str(), 0600); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto file = LabelTemplatePath(dir.Path());
        c.make(file);
        LabelTemplate label = EveryField();
        std::string error;
        // Loading runs on another thread so a blocking open cannot hang the test; the lambda holds
        // label and error by reference.
        auto loaded =
            std::async(std::launch::async, [&] { return LoadLabelTemplate(file, label, error); });
        // Five seconds is far longer than a refused open needs; past it the load is taken to be
        // stuck.
        if (loaded.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Give the waiting open a writer that leaves at once, so the read ends.
            ::close(::open(file.c_str(), O_WRONLY));
            // Wait for the thread before leaving the iteration, since it still refers to label and
            // error, which end with this loop body.
            loaded.wait();
            ADD_FAILURE() << c.name << ": reading the template waited for ever";
            continue;
        }
        EXPECT_EQ(loaded.get(), LabelLoad::Failed) << c.name;
        EXPECT_EQ(label, BuiltinLabelTemplate()) << c.name;
        // Both cases fail at the open, and the message begins with the path so it shows which
        // entry is wrong.
        EXPECT_TRUE(error.starts_with("не удалось открыть " + file.string())) << error;
    }
}

TEST(LabelTemplateFile, SaveIntoAMissingFolderFailsWithAReason) {
    TempDir dir;
    std::string error;
    // The folder "no" does not exist, and saving must report that with a reason.
    EXPECT_FALSE(
        SaveLabelTemplate(dir.Path() / "no" / "Barcode.fr3", BuiltinLabelTemplate(), error));
    EXPECT_FALSE(error.empty());
}

// Code 39: every character is 5 bars and 4 spaces, 3 of the 9 wide, and characters are
// parted by a narrow space; the symbol adds the start and stop character "*".
double Code39Width(std::size_t characters, double ratio) {
    // Six narrow elements of width 1 and three wide ones of width ratio: at ratio 2 a character
    // spans 6 + 6 = 12.
    const double perCharacter = 6 + 3 * ratio;
    const std::size_t withStartStop = characters + 2;
    // Example: one character at ratio 2 makes 3 symbols with start and stop, 3 × 12 = 36, plus 2
    // gaps between them, 38.
    return withStartStop * perCharacter + (withStartStop - 1);
}

TEST(Code39Pattern, WidthsFollowTheSymbologyAndTheRatio) {
    struct Case {
        const char* text;
        double ratio;
        bool check;
        std::size_t characters;
        const char* shown;
    };
    // With the check flag a check character is added, so "12345" counts 6 characters and shows as
    // "12345F"; lower case is shown in upper case, as "ab-1" gives "AB-1".
    for (const Case& c :
         {Case{"1", 2.0, false, 1, "1"}, Case{"12345", 2.0, false, 5, "12345"},
          Case{"12345", 3.0, false, 5, "12345"}, Case{"12345", 2.5, true, 6, "12345F"},
          Case{"0000000000001", 2.0, false, 13, "0000000000001"},
          Case{"ab-1", 2.0, false, 4, "AB-1"}}) {
        Code39Pattern pattern;
        std::string error;
        ASSERT_TRUE(MakeCode39(c.text, c.ratio, c.check, pattern, error)) << error;
        // Width and element count both include start and stop: one character makes 3 symbols, 3 ×
        // 9 elements plus 2 gaps, 29 elements.
        EXPECT_DOUBLE_EQ(pattern.width, Code39Width(c.characters, c.ratio)) << c.text;
        // Bars and spaces alternate, starting and ending with a bar.
        EXPECT_EQ(pattern.elements.size(), (c.characters + 2) * 10 - 1) << c.text;
        EXPECT_EQ(pattern.text, c.shown);
        // Each element is either narrow, 1.0, or wide, exactly ratio; no other width may appear.
        for (double element : pattern.elements) {
            EXPECT_TRUE(element == 1.0 || element == c.ratio) << c.text;
        }
    }
}

TEST(Code39Pattern, TextsOutsideTheSetAreRefusedWithAReason) {
    // The empty text, Cyrillic letters, '_' and '#' all lie outside the Code 39 set of digits,
    // upper-case letters and a few signs.
    for (const char* text : {"", "Серия 5", "a_b", "x#"}) {
        Code39Pattern pattern;
        std::string error;
        EXPECT_FALSE(MakeCode39(text, 2.0, false, pattern, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        // A refused text leaves the pattern with no elements, so nothing can be drawn from it.
        EXPECT_TRUE(pattern.elements.empty());
    }
}
