// The review window's "Protocol": the print preview of the shown measurement's protocol, or
// of the averaged protocol when two or more measurements are selected for averaging.
#include "db/patientstore.h"
#include "screens/reviewlogic.h"
#include "screens/workstationsession.h"
#include "support/dbtest.h"
#include "support/eventloop.h"
#include "support/storedmeasurement.h"
#include "ui/reportpreview.h"
#include "ui/reviewwindow.h"
#include "uitestapp.h"

#include <QIcon>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tv;

namespace {

// The theme icons of the preview's tool bar keep a cache whose statics must outlive the
// test program's application (made once, destroyed at exit): made before it, they do.
const bool kIconLoaderFirst = (QIcon::fromTheme(QStringLiteral("go-first")), true);

class ProtocolButton : public test::ReadyDbTest {
protected:
    void SetUp() override
    {
        test::ui_application();
        ReadyDbTest::SetUp();
        TPatient p;
        p.namp = QStringLiteral("Protocol Patient");
        p.b_date = QDate(1975, 6, 2);
        p.sex = QStringLiteral("M");
        p.weight = 84;
        p.height = 180;
        ASSERT_TRUE(insert_patient(*db, p));
        ASSERT_TRUE(load_patient_by_id(session.patient, p.id, *db, session.patientValues));
        for (const char* file : {"devsim-classic-normal.sga", "devsim-hypertensive.sga"}) {
            const StoreResult r = test::store_recorded_measurement(*db, options, session, file, QDate(2026, 4, 1),
                                                                   "10:00", QDate::currentDate());
            ASSERT_TRUE(r.stored) << r.messages.join(';').toStdString();
        }
    }

    // Clicks "Protocol" and returns the texts of the report the preview shows (closing it).
    QStringList clickProtocol(ReviewWindow& review)
    {
        QStringList texts;
        bool previewed = false;
        QTimer::singleShot(0, [&] {
            if (auto* preview = qobject_cast<ReportPreview*>(QApplication::activeModalWidget())) {
                previewed = true;
                texts = preview->report().texts();
                preview->reject();
            }
        });
        review.button(QStringLiteral("protocol"))->click();
        EXPECT_TRUE(previewed);
        return texts;
    }

    WorkstationSession session;
};

} // namespace

TEST_F(ProtocolButton, PreviewsTheShownOrTheAveragedProtocol)
{
    ReviewWindow review(*db, options, session);
    ASSERT_TRUE(review.open());
    review.show();
    ASSERT_TRUE(review.button(QStringLiteral("protocol"))->isEnabled());

    const QStringList single = clickProtocol(review);
    EXPECT_TRUE(single.join(QLatin1Char('\n')).contains(QLatin1String("Name: Protocol Patient")));
    EXPECT_TRUE(single.contains(QStringLiteral("Examination results")));
    EXPECT_TRUE(single.contains(QStringLiteral("Oscillogram")));
    EXPECT_TRUE(single.contains(QString::number(review.logic().record().maxk))) << single.join(QLatin1Char('|')).toStdString();

    // Both measurements selected for averaging: the averaged form, its period and no chart.
    ASSERT_TRUE(review.logic().toggleAverage());
    review.logic().moveTo(1);
    ASSERT_TRUE(review.logic().toggleAverage());
    const QStringList averaged = clickProtocol(review);
    EXPECT_TRUE(averaged.join('\n').contains(QLatin1String("01.04.2026 total: 2")));
    EXPECT_FALSE(averaged.contains(QStringLiteral("Oscillogram")));
    // The shown measurement stays shown.
    EXPECT_EQ(review.logic().current(), 1);
}
