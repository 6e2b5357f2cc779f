// The report layer on its own: a long table breaks across pages with its column titles on
// every page, the page footer numbers the pages, and a PDF has the pages the layout made.
#include "report/report.h"
#include "reporttesting.h"
#include "support/tempdatafolder.h"

#include <QPdfWriter>

#include <gtest/gtest.h>

using namespace tv;
using namespace tv::report;

TEST(ReportLayer, LongTableBreaksAcrossPagesWithItsTitlesRepeated)
{
    test::report_application();
    test::TempDataFolder folder;
    Report r;
    r.title.label(QRectF(0, 0, r.contentWidth(), 10), QStringLiteral("Long listing"),
                  TextStyle{}.withPoints(14).withBold());
    r.pageFooter.label(QRectF(0, 0, r.contentWidth(), 5), QStringLiteral("Page {page} of {pages}"));
    ReportTable table({{QStringLiteral("Number"), 30}, {QStringLiteral("Value"), 60, Qt::AlignRight}});
    for (int i = 1; i <= 150; ++i)
        table.addRow(QStringList{QStringLiteral("row-%1").arg(i), QString::number(i * 7)});
    r.addDetail(table);
    ReportBand closing;
    closing.memo(QRectF(0, 2, r.contentWidth(), 5), QStringLiteral("End of the listing"));
    r.summary = closing;

    const QString path = folder.filePath(QStringLiteral("long.pdf"));
    QString error;
    int pages = 0;
    ASSERT_TRUE(write_pdf(r, path, &error, &pages)) << error.toStdString();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(test::pdf_pages(path), pages);
    int rowsSeen = 0;
    for (int p = 1; p <= pages; ++p) {
        const QString text = test::pdf_text(path, p);
        EXPECT_TRUE(text.contains(QLatin1String("Number"))) << "page " << p;
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages))) << "page " << p;
        EXPECT_EQ(text.contains(QLatin1String("Long listing")), p == 1);
        rowsSeen += static_cast<int>(text.count(QStringLiteral("row-")));
    }
    // Every row printed once: none lost at a page break, none printed twice.
    EXPECT_EQ(rowsSeen, 150);
    EXPECT_TRUE(test::pdf_text(path, pages).contains(QLatin1String("End of the listing")));
    EXPECT_TRUE(test::pdf_text(path, pages).contains(QLatin1String("row-150")));
}

TEST(ReportLayer, UnwritablePathIsReported)
{
    test::report_application();
    Report r;
    QString error;
    EXPECT_FALSE(write_pdf(r, QStringLiteral("/nonexistent-folder/x.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
}
