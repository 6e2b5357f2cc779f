#pragma once

// What the report tests share: the painting application, the text and pages of a written
// PDF (poppler-utils), and its pages kept as PNG pictures for people to look at.

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>

#include <gtest/gtest.h>

namespace tv::test {

// The connection registry outlives the application (see the ui tests).
inline const bool kReportRegistryFirst = (QSqlDatabase::connectionNames(), true);

// Painting needs a GUI application; call it before the database fixtures make a core one.
inline QGuiApplication& report_application()
{
    if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "report_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication instance(argc, argv);
    return instance;
}

inline QString run_tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of page `page` (1-based; 0 for all pages) as pdftotext lays it out.
inline QString pdf_text(const QString& pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run_tool(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
}

inline int pdf_pages(const QString& pdf)
{
    const QString info = run_tool(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Renders the pages of `pdf` to PNG under the build's test artefacts, named after it.
inline void keep_pages_as_png(const QString& pdf, const QString& name)
{
    const QString dir = QStringLiteral(TAVRIN_BIN_DIR "/../test-artefacts/report");
    QDir().mkpath(dir);
    run_tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), pdf,
                                          dir + QLatin1Char('/') + name});
}

}
