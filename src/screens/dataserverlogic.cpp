/*
 * Moves the data-server fields between the form and TOptionData, and lists the outgoing queue
 * folder. save writes the trimmed fields into the options and then calls the save callback given
 * at construction, when there is one. The queue is read afresh from the folder on each call.
 */
#include "screens/dataserverlogic.h"

#include "core/optiondata.h"
#include "core/translation.h"
#include "screens/reviewlogic.h"

#include <QDir>
#include <QFileInfo>

namespace tv {

DataServerLogic::DataServerLogic(TOptionData& options, std::function<void(const TOptionData&)> save)
    : m_opt(options)
    , m_save(std::move(save))
{
}

DataServerLogic::Fields DataServerLogic::fields() const
{
    // The port becomes text for editing, and the auto flag is true only when serverAuto is 1.
    return {m_opt.serverName, QString::number(m_opt.serverPort), m_opt.serverApn, m_opt.serverAuto == 1};
}

int DataServerLogic::port_from_text(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // For example, " 8080 " gives 8080, while "0", "70000" or "abc" give 7755.
    return ok && port > 0 && port <= 65535 ? port : 7755;
}

void DataServerLogic::save(const Fields& fields)
{
    m_opt.serverName = fields.name.trimmed();
    m_opt.serverPort = port_from_text(fields.port);
    m_opt.serverApn = fields.apn.trimmed();
    m_opt.serverAuto = fields.autoUpload ? 1 : 0;
    if (m_save)
        m_save(m_opt);
}

QString DataServerLogic::queueFolder() const
{
    return m_opt.programFolder + ReviewLogic::queue_folder();
}

QList<DataServerLogic::QueuedFile> DataServerLogic::queue() const
{
    QList<QueuedFile> files;
    // Files still being written carry a temporary name and are not in the queue yet.
    const QFileInfoList found = QDir(queueFolder()).entryInfoList({QStringLiteral("*.xml")}, QDir::Files,
                                                                  QDir::Time | QDir::Reversed);
    // Sorting by time with Reversed puts the oldest file first.
    for (const QFileInfo& f : found)
        files.append({f.fileName(), f.size(), f.lastModified()});
    return files;
}

QString DataServerLogic::sendingNotice()
{
    return translate("Sending to the data server is not part of this version: measurements put to the queue "
                     "stay here until they are sent.");
}

}
