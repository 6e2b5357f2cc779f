#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace tv {

struct TOptionData;

// What the data-server window ("Data Server") does: the address given to devices with a
// mobile link, and the outgoing queue the review window fills ("Передать данные").
class DataServerLogic {
public:
    struct Fields {
        QString name;
        QString port;
        QString apn;
        bool autoUpload = false;
    };
    struct QueuedFile {
        QString name;
        qint64 size = 0;
        QDateTime modified;
    };

    DataServerLogic(TOptionData& options, std::function<void(const TOptionData&)> save);

    Fields fields() const;
    // "Save": the fields into the settings (a port that is not a whole number from 1 to
    // 65535 becomes 7755), then the settings saved.
    void save(const Fields& fields);
    static int port_from_text(const QString& text);

    // The files waiting in the outgoing queue, oldest first. Sending them is not part of
    // this program yet: they stay until something sends them.
    QList<QueuedFile> queue() const;
    QString queueFolder() const;
    static QString sendingNotice();

private:
    TOptionData& m_opt;
    std::function<void(const TOptionData&)> m_save;
};

}
