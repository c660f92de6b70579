#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace nocturna::testing {

// A Debian tool a test reads its result with (pdftotext from poppler-utils, zbarimg from
// zbar-tools). The test command installs them; a machine without one fails the test with
// this text rather than skipping it.
struct ToolRun {
    bool found = false;
    int exitCode = -1;
    QByteArray output;
    QString missing;  // "zbarimg not found: install the Debian package zbar-tools"
};

inline ToolRun RunExternalTool(const QString& program, const QString& package,
                               const QStringList& arguments) {
    ToolRun run;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        run.missing = program + " not found: install the Debian package " + package;
        return run;
    }
    run.found = true;
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    return run;
}

// The text of a PDF file as pdftotext gives it with its layout kept.
inline ToolRun PdfText(const QString& pdf) {
    return RunExternalTool("pdftotext", "poppler-utils", {"-layout", "-enc", "UTF-8", pdf, "-"});
}

// One word of a PDF page as pdftotext -bbox places it (points from the top-left corner).
struct PdfWord {
    QString text;
    double xMin = 0;
    double xMax = 0;
    double yMin = 0;
};

// The words of every page in reading order; empty when pdftotext failed (run tells why).
inline QList<PdfWord> PdfWords(const QString& pdf, ToolRun& run) {
    run = RunExternalTool("pdftotext", "poppler-utils", {"-bbox", "-enc", "UTF-8", pdf, "-"});
    QList<PdfWord> words;
    static const QRegularExpression word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
        "yMax=\"[0-9.]+\">([^<]*)</word>");
    auto match = word.globalMatch(QString::fromUtf8(run.output));
    while (match.hasNext()) {
        const auto m = match.next();
        words.append({m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(),
                      m.captured(2).toDouble()});
    }
    return words;
}

// What zbarimg decodes in a picture: one "SYMBOLOGY:data" line per bar code.
inline ToolRun DecodeBarcodes(const QString& picture) {
    return RunExternalTool("zbarimg", "zbar-tools", {"--quiet", picture});
}

}  // namespace nocturna::testing
